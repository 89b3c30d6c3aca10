#pragma once

// The package list loaders: search, category and installed results for the list page, and the
// available updates for the downloads page. Handlers and start-up spawn them and never wait for
// them; each one reports only through closures posted to the window. A list the daemon could not
// give is never shown as an empty one: the page and the status bar say why it is missing.

#include <qcoro/qcorotask.h>
#include <QString>
#include <optional>

#include "libvorel/settings.h"
#include "vorel-frontend/bus/daemon_session.h"
#include "vorel-frontend/window/app_window.h"

namespace vorel::frontend::packages {

// Search results into `package-rows`, or the failure; clears `list-loading`.
QCoro::Task<> search_task(QString query, AppWindowWeak window,
                          std::optional<VorelDaemonProxy> proxy, Settings settings);

// A category's packages into `package-rows`, or the failure; clears `list-loading`.
QCoro::Task<> category_task(QString key, AppWindowWeak window,
                            std::optional<VorelDaemonProxy> proxy);

// Installed packages into `package-rows`, or the failure; clears `list-loading`.
QCoro::Task<> installed_task(AppWindowWeak window, std::optional<VorelDaemonProxy> proxy);

// Available updates into `available-updates`; clears `checking-updates`.
QCoro::Task<> updates_task(AppWindowWeak window, std::optional<VorelDaemonProxy> proxy);

// Start-up's quiet check for updates: touches the window only when there are some.
QCoro::Task<> first_update_check(AppWindowWeak window, VorelDaemonProxy proxy);

}  // namespace vorel::frontend::packages
