#include "libvorel/file_text.h"

#include <QFile>
#include <QStringDecoder>

namespace vorel {

std::optional<QByteArray> read_file_bytes(const std::filesystem::path& file) {
    QFile f(QFile::decodeName(file.c_str()));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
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
