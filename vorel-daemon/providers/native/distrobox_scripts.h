#pragma once

#include <string_view>

namespace vorel::daemon::providers {

// "install.sh", run inside the family's container with the package file, the type text ("deb",
// "rpm" or "pacman") and the export log's path. It installs the package with the container's
// package manager through sudo, copies its icons and desktop entries into the shared home folder
// (every Exec variant goes through distrobox-enter; TryExec and DBusActivatable are dropped),
// exports its commands to ~/.local/bin and appends "pkgname:", "app:" and "bin:" lines to the
// log; an "installing:" line with the package's name comes before the package manager starts.
// Each entry and command carries the package's mark (export_mark.h); a file already in its
// place that lacks the mark (unless it carries the mark of a package of the container that the
// package manager no longer has: this one took its place), and an icon already in place, are left
// as they are and not logged. The exports of every container share the home folder's folders: the
// script exports while it holds a lock on the records folder (flock), so another install's check
// and write never come between its own. When the lock stays taken (VOREL_EXPORT_WAIT seconds, 600
// unless set), the installed package is exported nowhere and the log has an "unexported:" line.
// Exits non-zero when the install fails.
extern const std::string_view kInstallScript;

// "query.sh", run inside the container with the type text, the answer file's path and package
// names: writes "installed:<name>" or "missing:<name>" for each name, as the family's package
// manager knows it, then "end". No answer file, or one without "end", tells nothing.
extern const std::string_view kQueryScript;

// "uninstall.sh", run inside the container with the package name and the type text: removes the
// package with the family's package manager; its exit status is the package manager's.
extern const std::string_view kUninstallScript;

}  // namespace vorel::daemon::providers
