#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace vorel::daemon::providers {

// The folders that the user's "user-dirs.dirs" names (XDG_DESKTOP_DIR="$HOME/Desktop" and the
// like): "$HOME" at the start of a value stands for `home`, any other value must be an absolute
// path; lines of another form are skipped.
std::vector<std::filesystem::path> parse_xdg_user_dirs(std::string_view text,
                                                       const std::filesystem::path& home);

// As above, from "user-dirs.dirs" in `config_home`; none when it is missing or not a regular
// file.
std::vector<std::filesystem::path> read_xdg_user_dirs(const std::filesystem::path& config_home,
                                                      const std::filesystem::path& home);

}  // namespace vorel::daemon::providers
