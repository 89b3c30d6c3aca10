#pragma once

// The daemon calls the controller makes, reduced to what it looks at: a value or nothing. The
// reason of a failure is never shown; every caller has one fixed way of reporting it.

#include <qcoro/qcorotask.h>
#include <QString>
#include <chrono>
#include <optional>

#include "libvorel/client.h"

namespace vorel::frontend::daemon_calls {

// A new session-bus connection and proxy; nothing when the bus refuses. No time limit.
QCoro::Task<std::optional<VorelDaemonProxy>> connect_proxy();

// The start-up attempt: a proxy only when the connection is made and the daemon's name has an
// owner within `limit`. A session bus without the daemon therefore counts as no daemon.
std::optional<VorelDaemonProxy> connect_blocking(std::chrono::milliseconds limit);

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
