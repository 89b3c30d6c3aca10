#pragma once

// The daemon's package lists as the loaders read them. The plain forms read every failure,
// whatever its cause (no connection, a failed call, a reply that is not a list of packages, the
// daemon's own error object), as the empty list: for callers that only look up what is there.
// The answer forms keep the failure apart, for lists a user reads as the whole truth (an empty
// installation, no search results).

#include <qcoro/qcorotask.h>
#include <QString>
#include <optional>
#include <vector>

#include "libvorel/client.h"
#include "libvorel/types.h"

namespace vorel::frontend::daemon_lists {

// Why a list could not be had.
struct ListFailure {
    // False when the daemon is not there: not asked (no connection), or the bus says nobody
    // owns its name or the connection is gone. Any other failed call (a timeout, an error
    // answered on the bus) did reach a running daemon.
    bool reached = false;
    // The daemon's own error text, when it answered with its error object, or the bus error's
    // text for a failed call; empty when its answer was not a package list at all.
    QString daemon_error;
};

// A list the daemon gave, or why there is none.
using ListAnswer = Expected<std::vector<Package>, ListFailure>;

// The packages of a reply text: a JSON array of package records, else nothing at all.
std::vector<Package> read_packages(const QString& reply);

// A reply as a list, or the daemon's error, or an unreadable answer.
ListAnswer read_answer(const QString& reply);
ListAnswer read_answer(const BusResult<QString>& reply);

QCoro::Task<ListAnswer> search_answer(std::optional<VorelDaemonProxy> proxy, QString query);
QCoro::Task<ListAnswer> search_category_answer(std::optional<VorelDaemonProxy> proxy, QString key);
QCoro::Task<ListAnswer> list_installed_answer(std::optional<VorelDaemonProxy> proxy);

QCoro::Task<std::vector<Package>> search(std::optional<VorelDaemonProxy> proxy, QString query);
QCoro::Task<std::vector<Package>> list_installed(std::optional<VorelDaemonProxy> proxy);
QCoro::Task<std::vector<Package>> list_updates(std::optional<VorelDaemonProxy> proxy);
// The same, but nothing at all when the daemon could not be asked (no connection, no daemon,
// a failed call): "no updates" must not be told where nobody was asked.
QCoro::Task<std::optional<std::vector<Package>>> list_updates_if_reached(
    std::optional<VorelDaemonProxy> proxy);

}  // namespace vorel::frontend::daemon_lists
