#pragma once

// The controller's answers to the window's callbacks. Each handler runs on the main thread,
// changes a few properties at once and leaves the slow work to a background task.

#include <QString>
#include <memory>
#include <optional>

#include "libvorel/settings.h"
#include "vorel-frontend/bus/daemon_session.h"
#include "vorel-frontend/bus/daemon_watch.h"
#include "vorel-frontend/common/locked.h"
#include "vorel-frontend/transactions/transaction_list.h"
#include "vorel-frontend/window/app_window.h"

namespace vorel::frontend::handlers {

using SharedSettings = std::shared_ptr<Locked<Settings>>;

// The state the handlers share with the background tasks.
struct ControllerState {
    SharedProxy shared_proxy;
    SharedSettings shared_settings;
    SharedTransactions tracked_transactions;
    // Set while start-up waits for a daemon that was not running yet.
    std::shared_ptr<DaemonWatch> daemon_watch;
};

// home_clicked and back_to_home, which keep the start-up connection for good.
void register_home_handlers(AppWindow& window, std::optional<VorelDaemonProxy> startup_proxy);

// search, installed list, install/remove/update, update all, clear completed, cancel, category,
// updates check, detail and settings.
void register_common_handlers(AppWindow& window, const ControllerState& state);

// The install-file page of a package file given on the command line.
void register_install_file_handlers(AppWindow& window, const ControllerState& state, QString path,
                                    QString file_name);

// The confirmation page of a Flatpak reference given on the command line.
void register_flatpakref_handlers(AppWindow& window, const ControllerState& state, QString url);

void register_open_url_handler(AppWindow& window);

// The name the window shows for a package id: the detail page's name when the id is one of its
// three ids, else the first matching row of the package list, else of the updates list, else the
// id itself.
QString get_display_name(const AppWindow& window, const QString& package_id);

}  // namespace vorel::frontend::handlers
