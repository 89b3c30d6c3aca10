#pragma once

#include <filesystem>
#include <functional>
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

// Whether records written before marks were may name exports without any mark
// (has_record_format): only theirs are judged by their look when unmarked.
enum class UnmarkedExports { NeverOwn, OwnWhenPlainlyOfTheContainer };

// Whether the export `file` is the package's own, for its removal to delete: a regular file (a
// link is never followed) that carries the package's mark. A file without any mark is someone
// else's (the user took the entry over and deleted the line), except for a record written before
// marks were (`unmarked`): then it is taken as the package's own only when it plainly is one of
// the container: a desktop entry whose every Exec key starts the program through the container,
// or exactly the wrapper the install script wrote for a command. Reads the file: blocking.
bool is_own_export(const std::filesystem::path& file, ExportKind kind, std::string_view container,
                   std::string_view package, UnmarkedExports unmarked);

// Deletes `file` when it is the package's own (as is_own_export judges it), and only the very file
// judged: it is opened once (a link or anything but a regular file is refused, nothing waits on a
// FIFO), judged from what that descriptor reads, and unlinked only while its name still stands for
// that file (device and inode). Answers whether it was deleted. `judged` runs between the
// judgement and the unlink, where another process may swap the name. Blocking.
bool remove_own_export(const std::filesystem::path& file, ExportKind kind,
                       std::string_view container, std::string_view package,
                       UnmarkedExports unmarked, const std::function<void()>& judged = {});

}  // namespace vorel::daemon::providers
