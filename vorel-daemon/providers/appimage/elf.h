#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vorel::daemon::providers::appimage {

// The text of the ELF section ".upd_info" of a file (32 or 64 bit, either byte order): the bytes
// before the first zero byte, trimmed of white space; nothing when the file is no ELF file, has no
// such section, the text is not UTF-8 or empty, or any read falls short. Reads only the header,
// the section headers, at most 1 MiB of the section names and at most 2048 bytes of the section.
// Blocking: run it on the blocking pool.
std::optional<std::string> read_upd_info_from_elf(const std::filesystem::path& path);

}  // namespace vorel::daemon::providers::appimage
