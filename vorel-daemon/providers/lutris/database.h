#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "libvorel/errors.h"

namespace vorel::daemon::providers::lutris {

// The Lutris client's games database "pga.db": the first of the Flatpak client's
// (".var/app/net.lutris.Lutris/data/lutris"), ".config/lutris" and ".local/share/lutris" under
// `home` at which anything exists. Only asks the file system whether paths exist.
std::optional<std::filesystem::path> find_lutris_db(const std::filesystem::path& home);

// The statements below block: run them on the blocking pool. Each opens its own connection to an
// existing database (never creating one), waits up to 5 seconds for a lock the client holds,
// runs one statement with the slug bound as a parameter, and closes it.

// The installer slugs of the rows marked installed. Problems are logged and give what was read
// so far (nothing when the database cannot be opened or queried).
std::set<std::string> read_installed_slugs(const std::filesystem::path& db);

// The folder of the first row with the slug; none when no row has it. Errors: "Failed to open
// Lutris database: {}", "Failed to query game: {}", "Failed to query game directory: {}" (also
// for a NULL or non-text folder).
Result<std::optional<std::string>> read_game_directory(const std::filesystem::path& db,
                                                       const std::string& installer_slug);

// Deletes every row with the slug (none is no error). Errors: "Failed to open Lutris database:
// {}", "Failed to remove game from database: {}".
Result<void> delete_game_rows(const std::filesystem::path& db, const std::string& installer_slug);

}  // namespace vorel::daemon::providers::lutris
