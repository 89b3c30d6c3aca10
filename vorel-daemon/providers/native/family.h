#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorel::daemon::providers {

// The three families of native package files, each installed into a container of its own.
enum class PkgType { Deb, Rpm, Pacman };

// "deb", "rpm" or "pacman": the record's PKG_TYPE, the id's last part and the scripts' argument.
std::string_view type_text(PkgType type);
std::optional<PkgType> type_from_text(std::string_view text);

// "vorel-debian", "vorel-fedora" or "vorel-arch".
std::string_view container_name(PkgType type);

// "Installed in Debian container (vorel-debian)"; any other type text gets the generic form.
std::string native_description(std::string_view type_text, std::string_view container);

// The family a package file name belongs to, with the suffix that decided it (".deb", ".rpm",
// ".pkg.tar.xz", ".pkg.tar.zst"). Letter case counts: "hello.DEB" has no family.
struct FileFamily {
    PkgType type;
    std::string_view suffix;
};
std::optional<FileFamily> family_of_file_name(std::string_view file_name);

// The package name read off a file name: for deb the text before the first '_' (the whole name
// when there is none); for rpm and pacman the text before a first '-' that is followed by a digit,
// once the suffix is gone.
std::string guessed_name(std::string_view file_name, PkgType type);

}  // namespace vorel::daemon::providers
