#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "libvorel/errors.h"
#include "vorel-daemon/providers/lutris/game_folder_places.h"

namespace vorel::daemon::providers::lutris {

// The Lutris client's games database "pga.db": the first of the Flatpak client's
// (".var/app/net.lutris.Lutris/data/lutris"), ".config/lutris" and ".local/share/lutris" under
// `home` at which anything exists. Only asks the file system whether paths exist.
std::optional<std::filesystem::path> find_lutris_db(const std::filesystem::path& home);

// Every one of those three at which anything exists, in that order: after a move from one client
// to the other both keep games whose files are on the disk.
std::vector<std::filesystem::path> find_lutris_dbs(const std::filesystem::path& home);

// The statements below block: run them on the blocking pool. Each opens its own connection to an
// existing database (never creating one), waits up to 5 seconds for a lock the client holds,
// runs one statement with the slug bound as a parameter, and closes it.

// The installer slugs of the rows marked installed. Problems are logged and give what was read
// so far (nothing when the database cannot be opened or queried).
std::set<std::string> read_installed_slugs(const std::filesystem::path& db);

// The folder of the first row with the slug that is marked installed; none when no such row
// exists (a row not marked installed is a game removed before, whose files the user may have
// kept: they are not this removal's to delete). Errors: "Failed to open
// Lutris database: {}", "Failed to query game: {}", "Failed to query game directory: {}" (also
// for a NULL or non-text folder).
Result<std::optional<std::string>> read_game_directory(const std::filesystem::path& db,
                                                       const std::string& installer_slug);

// The games marked installed other than the rows of `installer_slug` that name `folder` (the
// game being removed): another game's, or another installation of the same game's. A row
// without a folder is left out. Error: the database's text.
Expected<std::vector<InstalledGame>, std::string> read_other_installed_games(
    const std::filesystem::path& db, const std::string& installer_slug, const std::string& folder);

// Deletes the rows of the slug whose game is gone with `folder` (none is no error): those that
// name that folder, or no folder at all (as does an empty `folder`), and those not marked
// installed. A row marked installed
// that names another folder is another installation, whose files are still there, and stays.
// Errors: "Failed to open Lutris database: {}", "Failed to remove game from database: {}".
Result<void> delete_game_rows(const std::filesystem::path& db, const std::string& installer_slug,
                              const std::string& folder);

}  // namespace vorel::daemon::providers::lutris
