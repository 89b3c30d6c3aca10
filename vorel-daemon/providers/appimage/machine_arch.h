#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "vorel-daemon/providers/appimage/elf.h"

namespace vorel::daemon::providers::appimage {

// A processor architecture as release file names and ELF headers tell it.
struct MachineArch {
    std::string name;  // as users know it: "x86_64"
    unsigned char elf_class = 0;
    unsigned char elf_data = 0;
    std::uint16_t elf_machine = 0;
};

// The architecture the daemon itself runs as, read once from its own executable; an AppImage
// runs here only when built for it. Unknown when that cannot be read: then nothing runs here.
const MachineArch& this_machine();

// One of the architectures release names spell out ("x86_64", "i386", "aarch64", "arm"), for
// tests that play another machine.
std::optional<MachineArch> known_arch(std::string_view name);

// Whether a lower-cased token of a stem is one of the words release names use for an
// architecture, "linux" among them.
bool is_architecture_word(std::string_view lowered);

// What a release file name says about the machine it is built for.
enum class NameFit {
    Ours,     // it carries a word of `machine` and none of another architecture
    Neutral,  // it carries no architecture word
    Foreign,  // it carries another architecture's word
};
// `lowered_name` is the lower-cased file name; a word counts only standing on its own, between
// characters that are neither letters nor digits ("arm" is not in "arm64" or "alarm").
NameFit name_fit(std::string_view lowered_name, const MachineArch& machine);

// Why a file with this identity (none: not ELF at all) cannot run on `machine`: "it is not an ELF
// executable", "it is built for aarch64"; nothing when it can.
std::optional<std::string> why_not_runnable(const std::optional<ElfIdentity>& identity,
                                            const MachineArch& machine);

// The same for the file at `path` on this machine, as a whole sentence about `what`: "{what} does
// not run on this machine (x86_64): it is built for aarch64". Blocking: run it on the pool.
std::optional<std::string> not_for_this_machine(const std::filesystem::path& path,
                                                std::string_view what);

}  // namespace vorel::daemon::providers::appimage
