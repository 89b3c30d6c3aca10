#pragma once

// The home page's loaders: background tasks that report only through closures posted to the
// window.

#include <qcoro/qcorotask.h>
#include <QString>
#include <optional>

#include "vorel-frontend/bus/daemon_session.h"
#include "vorel-frontend/window/app_window.h"

namespace vorel::frontend::packages {

// Start-up's home task: reads the catalogue, then fills Popular, Recently Added and the categories
// and clears `home-loading`.
QCoro::Task<> load_home(std::optional<VorelDaemonProxy> proxy, AppWindowWeak window);

// Brings the home cards' installed badges up to date.
QCoro::Task<> refresh_home_installed(std::optional<VorelDaemonProxy> proxy, AppWindowWeak window);

}  // namespace vorel::frontend::packages
