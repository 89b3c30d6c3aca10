#include "vorel-daemon/providers/appimage/machine_arch.h"

#include <array>

namespace vorel::daemon::providers::appimage {

namespace {

constexpr unsigned char kClass32 = 1;
constexpr unsigned char kClass64 = 2;
constexpr unsigned char kLittleEndian = 1;
constexpr std::uint16_t kExecutable = 2;
constexpr std::uint16_t kSharedObject = 3;  // also every position-independent executable

struct KnownArch {
    std::string_view name;
    std::array<std::string_view, 4> words;  // empty ones unused
    unsigned char elf_class;
    std::uint16_t elf_machine;
};

// The architectures that release names spell out, with the words they use for each.
constexpr std::array<KnownArch, 4> kKnown = {{
    {"x86_64", {"x86_64"}, kClass64, 62},
    {"i386", {"i386", "i686"}, kClass32, 3},
    {"aarch64", {"aarch64", "arm64"}, kClass64, 183},
    {"arm", {"arm", "armhf", "armv7", "armv7l"}, kClass32, 40},
}};

MachineArch from_known(const KnownArch& known) {
    MachineArch arch;
    arch.name = std::string(known.name);
    arch.elf_class = known.elf_class;
    arch.elf_data = kLittleEndian;
    arch.elf_machine = known.elf_machine;
    return arch;
}

MachineArch read_this_machine() {
    const auto identity = read_elf_identity("/proc/self/exe");
    if (!identity)
        return MachineArch{"unknown", 0, 0, 0};
    for (const auto& known : kKnown) {
        if (known.elf_machine == identity->machine && known.elf_class == identity->elf_class &&
            identity->data == kLittleEndian)
            return from_known(known);
    }
    return MachineArch{"ELF machine " + std::to_string(identity->machine), identity->elf_class,
                       identity->data, identity->machine};
}

bool is_word_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Whether `word` stands on its own somewhere in `text`.
bool has_word(std::string_view text, std::string_view word) {
    for (auto at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
        const bool starts = at == 0 || !is_word_character(text[at - 1]);
        const std::size_t end = at + word.size();
        const bool ends = end == text.size() || !is_word_character(text[end]);
        if (starts && ends)
            return true;
    }
    return false;
}

// The architecture a header names, with what sets it apart from the usual build of that name.
std::string arch_of(const ElfIdentity& identity) {
    std::string name = "ELF machine " + std::to_string(identity.machine);
    unsigned char usual_class = identity.elf_class;
    for (const auto& known : kKnown) {
        if (known.elf_machine == identity.machine) {
            name = std::string(known.name);
            usual_class = known.elf_class;
            if (known.elf_class == identity.elf_class)
                break;
        }
    }
    if (identity.elf_class != usual_class)
        name += identity.elf_class == kClass64 ? " (64-bit)" : " (32-bit)";
    if (identity.data != kLittleEndian)
        name += " (big-endian)";
    return name;
}

}  // namespace

const MachineArch& this_machine() {
    static const MachineArch machine = read_this_machine();
    return machine;
}

std::optional<MachineArch> known_arch(std::string_view name) {
    for (const auto& known : kKnown) {
        if (known.name == name)
            return from_known(known);
    }
    return std::nullopt;
}

bool is_architecture_word(std::string_view lowered) {
    if (lowered == "linux")
        return true;
    for (const auto& known : kKnown) {
        for (auto word : known.words) {
            if (!word.empty() && lowered == word)
                return true;
        }
    }
    return false;
}

NameFit name_fit(std::string_view lowered_name, const MachineArch& machine) {
    bool ours = false;
    for (const auto& known : kKnown) {
        for (auto word : known.words) {
            if (word.empty() || !has_word(lowered_name, word))
                continue;
            if (known.name != machine.name)
                return NameFit::Foreign;
            ours = true;
        }
    }
    return ours ? NameFit::Ours : NameFit::Neutral;
}

std::optional<std::string> why_not_runnable(const std::optional<ElfIdentity>& identity,
                                            const MachineArch& machine) {
    if (machine.elf_machine == 0)
        return "the daemon cannot tell this machine's architecture";
    if (!identity)
        return "it is not an ELF executable";
    if (identity->elf_class != machine.elf_class || identity->data != machine.elf_data ||
        identity->machine != machine.elf_machine)
        return "it is built for " + arch_of(*identity);
    if ((identity->type != kExecutable && identity->type != kSharedObject) || !identity->complete)
        return "it is not an ELF executable";
    return std::nullopt;
}

std::optional<std::string> not_for_this_machine(const std::filesystem::path& path,
                                                std::string_view what) {
    const MachineArch& machine = this_machine();
    auto why = why_not_runnable(read_elf_identity(path), machine);
    if (!why)
        return std::nullopt;
    return std::string(what) + " does not run on this machine (" + machine.name + "): " + *why;
}

}  // namespace vorel::daemon::providers::appimage
