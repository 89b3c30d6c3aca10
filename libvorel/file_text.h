#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <filesystem>
#include <memory>
#include <optional>

namespace vorel {

// `file` opened for reading when it is a regular file, never waiting on a FIFO
// (open_regular_file); null when it is not regular or cannot be opened.
std::unique_ptr<QFile> open_regular_qfile(const std::filesystem::path& file);

// The whole file; nullopt when it cannot be opened or read to its end, and for anything that is
// not a regular file (a FIFO there would hold the reader until some other process writes to it).
std::optional<QByteArray> read_file_bytes(const std::filesystem::path& file);

// The whole file as UTF-8 text (an initial byte-order mark dropped); nullopt when it cannot be
// read or is not valid UTF-8.
std::optional<QString> read_utf8_file(const std::filesystem::path& file);

}  // namespace vorel
