#include "libvorel/file_text.h"

#include <QFile>
#include <QStringDecoder>

#include "libvorel/regular_file.h"

namespace vorel {

std::unique_ptr<QFile> open_regular_qfile(const std::filesystem::path& file) {
    std::error_code error;
    FileDescriptor fd = open_regular_file(file, error);
    if (fd.get() < 0)
        return nullptr;
    auto opened = std::make_unique<QFile>();
    if (!opened->open(fd.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return nullptr;
    fd.release();
    return opened;
}

std::optional<QByteArray> read_file_bytes(const std::filesystem::path& file) {
    const std::unique_ptr<QFile> f = open_regular_qfile(file);
    if (!f)
        return std::nullopt;
    QByteArray bytes = f->readAll();
    if (f->error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

std::optional<QString> read_utf8_file(const std::filesystem::path& file) {
    const std::optional<QByteArray> bytes = read_file_bytes(file);
    if (!bytes)
        return std::nullopt;
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decode(*bytes);
    if (decode.hasError())
        return std::nullopt;
    return text;
}

}  // namespace vorel
