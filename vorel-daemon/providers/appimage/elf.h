#pragma once

#include <cstdint>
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

// What an ELF header says about the machine a file runs on, integers in the file's byte order.
struct ElfIdentity {
    unsigned char elf_class = 0;  // 1: 32-bit, 2: 64-bit
    unsigned char data = 0;       // 1: little-endian, 2: big-endian
    std::uint16_t type = 0;       // 2: executable, 3: position-independent executable or library
    std::uint16_t machine = 0;    // the processor, such as 62 for x86-64
    // The whole ELF header and the program header table it names lie within the file.
    bool complete = false;
    bool operator==(const ElfIdentity&) const = default;
};

// The identity of the file at `path` (links followed); nothing when it is no regular file, cannot
// be read, is shorter than the first 20 bytes of an ELF header or lacks the ELF magic. Never
// waits on a FIFO. Blocking: run it on the blocking pool.
std::optional<ElfIdentity> read_elf_identity(const std::filesystem::path& path);

}  // namespace vorel::daemon::providers::appimage
