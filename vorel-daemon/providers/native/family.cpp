#include "vorel-daemon/providers/native/family.h"

namespace vorel::daemon::providers {

std::string_view type_text(PkgType type) {
    switch (type) {
        case PkgType::Deb:
            return "deb";
        case PkgType::Rpm:
            return "rpm";
        case PkgType::Pacman:
            break;
    }
    return "pacman";
}

std::optional<PkgType> type_from_text(std::string_view text) {
    if (text == "deb")
        return PkgType::Deb;
    if (text == "rpm")
        return PkgType::Rpm;
    if (text == "pacman")
        return PkgType::Pacman;
    return std::nullopt;
}

std::string_view container_name(PkgType type) {
    switch (type) {
        case PkgType::Deb:
            return "vorel-debian";
        case PkgType::Rpm:
            return "vorel-fedora";
        case PkgType::Pacman:
            break;
    }
    return "vorel-arch";
}

std::string native_description(std::string_view type, std::string_view container) {
    std::string distribution;
    if (type == "deb")
        distribution = "Debian ";
    else if (type == "rpm")
        distribution = "Fedora ";
    else if (type == "pacman")
        distribution = "Arch ";
    return "Installed in " + distribution + "container (" + std::string(container) + ")";
}

std::optional<FileFamily> family_of_file_name(std::string_view name) {
    if (name.ends_with(".deb"))
        return FileFamily{PkgType::Deb, ".deb"};
    if (name.ends_with(".rpm"))
        return FileFamily{PkgType::Rpm, ".rpm"};
    if (name.ends_with(".pkg.tar.xz"))
        return FileFamily{PkgType::Pacman, ".pkg.tar.xz"};
    if (name.ends_with(".pkg.tar.zst"))
        return FileFamily{PkgType::Pacman, ".pkg.tar.zst"};
    return std::nullopt;
}

std::string guessed_name(std::string_view name, PkgType type) {
    if (type == PkgType::Deb)
        return std::string(name.substr(0, name.find('_')));

    std::string_view rest = name;
    if (type == PkgType::Rpm) {
        if (rest.ends_with(".rpm"))
            rest.remove_suffix(4);
    } else if (rest.ends_with(".pkg.tar.zst")) {
        rest.remove_suffix(12);
    } else if (rest.ends_with(".pkg.tar.xz")) {
        rest.remove_suffix(11);
    }
    const auto dash = rest.find('-');
    if (dash != std::string_view::npos && dash + 1 < rest.size() && rest[dash + 1] >= '0' &&
        rest[dash + 1] <= '9')
        return std::string(rest.substr(0, dash));
    return std::string(rest);
}

}  // namespace vorel::daemon::providers
