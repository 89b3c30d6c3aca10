#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vorel::daemon::providers {

// The line the install script adds to every desktop entry and command it exports, naming the
// container and the package (the name its package manager gives it). The folders it exports to
// also hold the user's own files and other packages' exports under the same names: only a file
// that carries this very line is replaced by a later install of the package or deleted by its
// removal.
std::string export_mark(std::string_view container, std::string_view package);

enum class ExportKind { DesktopEntry, Command };

// Whether the export `file` is the package's own, for its removal to delete: a regular file (a
// link is never followed) that carries the package's mark. An export written before marks were
// carries no mark at all, and is taken as the package's own only when it plainly is one of the
// container: a desktop entry whose every Exec key starts the program through the container, or
// exactly the wrapper the install script wrote for a command. Reads the file: blocking.
bool is_own_export(const std::filesystem::path& file, ExportKind kind, std::string_view container,
                   std::string_view package);

}  // namespace vorel::daemon::providers
