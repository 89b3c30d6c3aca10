#pragma once

// The background loaders that fill the window's lists, home page and detail page. The handlers
// and start-up spawn them and never wait for them; each one reports only through closures posted
// to the window.

#include <qcoro/qcorotask.h>
#include <QString>
#include <optional>

#include "libvorel/settings.h"
#include "vorel-frontend/src/shared_state.h"
#include "vorel-frontend/src/window/app_window.h"

namespace vorel::frontend::packages {

// Start-up's home task: reads the catalogue, then fills Popular, Recently Added and the categories
// and clears `home-loading`.
QCoro::Task<> load_home(std::optional<VorelDaemonProxy> proxy, AppWindowWeak window);

// Brings the home cards' installed badges up to date.
QCoro::Task<> refresh_home_installed(std::optional<VorelDaemonProxy> proxy, AppWindowWeak window);

// Search results into `package-rows`; clears `list-loading`.
QCoro::Task<> search_task(QString query, AppWindowWeak window,
                          std::optional<VorelDaemonProxy> proxy, Settings settings);

// A category's packages into `package-rows`; clears `list-loading`.
QCoro::Task<> category_task(QString key, AppWindowWeak window,
                            std::optional<VorelDaemonProxy> proxy);

// Installed packages into `package-rows`; clears `list-loading`.
QCoro::Task<> installed_task(AppWindowWeak window, std::optional<VorelDaemonProxy> proxy);

// Available updates into `available-updates`; clears `checking-updates`.
QCoro::Task<> updates_task(AppWindowWeak window, std::optional<VorelDaemonProxy> proxy);

// Start-up's quiet check for updates: touches the window only when there are some.
QCoro::Task<> first_update_check(AppWindowWeak window, VorelDaemonProxy proxy);

// Everything the detail page shows for one package id; clears `detail-loading`.
QCoro::Task<> load_detail(QString package_id, SharedTransactions tracked, AppWindowWeak window,
                          std::optional<VorelDaemonProxy> proxy);

}  // namespace vorel::frontend::packages
