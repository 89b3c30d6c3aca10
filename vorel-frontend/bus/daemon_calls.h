#pragma once

// The daemon calls the controller makes, reduced to what it looks at: a value or nothing. The
// reason of a failure is never shown; every caller has one fixed way of reporting it.

#include <qcoro/qcorotask.h>
#include <QDBusConnection>
#include <QString>
#include <chrono>
#include <optional>

#include "libvorel/client.h"

namespace vorel::frontend::daemon_calls {

// A new session-bus connection and proxy; nothing when the bus refuses. No time limit.
QCoro::Task<std::optional<VorelDaemonProxy>> connect_proxy();

// What the start-up attempt found within its time limit.
struct StartupConnection {
    // The connection, whenever the session bus accepted one: kept even without the daemon, so
    // that a daemon started later is reached over it.
    std::optional<VorelDaemonProxy> proxy;
    // The daemon's name had an owner. Only the status text and the tasks that need the daemon
    // at once depend on it; the connection is kept either way.
    bool daemon_running = false;
};

// The start-up attempt: connects and asks the bus whether the daemon's name has an owner (this
// never starts the daemon), both within `limit`. Blocks the calling thread's event loop.
StartupConnection connect_blocking(std::chrono::milliseconds limit);

// True when the daemon's name has an owner on `connection`; false when it has none or the bus
// does not answer within `limit`.
QCoro::Task<bool> daemon_has_owner(QDBusConnection connection, std::chrono::milliseconds limit);

// InstallPackage / RemovePackage / UpdatePackage / InstallFlatpakref by kind ("install",
// "remove", "update", "flatpakref"): the transaction id, or nothing for a failed call or an
// unknown kind.
QCoro::Task<std::optional<QString>> start_operation(VorelDaemonProxy proxy, QString kind,
                                                    QString argument);

// CancelTransaction: the daemon's answer, or nothing for a failed call.
QCoro::Task<std::optional<bool>> cancel(VorelDaemonProxy proxy, QString transaction_id);

// Search: the reply text, or nothing for a failed call.
QCoro::Task<std::optional<QString>> search(VorelDaemonProxy proxy, QString query);

}  // namespace vorel::frontend::daemon_calls
