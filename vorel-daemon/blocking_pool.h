#pragma once

#include <QThreadPool>

namespace vorel::daemon {

// The daemon's own pool for blocking calls (libflatpak, SQLite, file copies). Large enough that
// long installs and launched applications never starve queries; the global pool has only as many
// threads as cores.
QThreadPool& blocking_pool();

}  // namespace vorel::daemon
