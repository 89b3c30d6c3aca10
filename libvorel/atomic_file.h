#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "libvorel/result.h"

namespace vorel {

// Replaces the file at `path` with `contents`: writes a temporary file in the same folder, flushes
// it to disk and renames it over the old one, so that readers see either the old or the complete
// new file and a failed write leaves the old file untouched. The new file gets the default mode
// (0666 less the process's file-creation mask). The error is the failing step's system message.
Expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                  std::string_view contents);

// The same, answering the failing step's system error instead of a message (none on success).
std::error_code replace_file_contents(const std::filesystem::path& path, std::string_view contents);

}  // namespace vorel
