#pragma once

#include <QByteArray>
#include <QString>
#include <filesystem>
#include <optional>

namespace vorel {

// The whole file; nullopt when it cannot be opened or read to its end.
std::optional<QByteArray> read_file_bytes(const std::filesystem::path& file);

// The whole file as UTF-8 text (an initial byte-order mark dropped); nullopt when it cannot be
// read or is not valid UTF-8.
std::optional<QString> read_utf8_file(const std::filesystem::path& file);

}  // namespace vorel
