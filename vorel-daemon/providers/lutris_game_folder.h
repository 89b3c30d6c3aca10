#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace vorel::daemon::providers::lutris {

// Why the folder a database row names must not be deleted, or none when it may. A row is outside
// input (the client, or anything else that writes the file, puts it there), so only a folder
// that is an absolute, normalised path strictly inside `home`, neither in nor above a system
// folder or one of the Lutris client's own data folders, is deleted; the same holds for the
// folder with the symbolic links of its parents resolved.
std::optional<std::string> refuse_game_folder(const std::string& folder,
                                              const std::filesystem::path& home);

// Deletes a game folder with everything in it. Symbolic links, the folder itself included, are
// removed as links and never followed; anything but a folder or a link is not deleted
// ("Not a directory").
std::error_code remove_game_folder(const std::filesystem::path& folder);

}  // namespace vorel::daemon::providers::lutris
