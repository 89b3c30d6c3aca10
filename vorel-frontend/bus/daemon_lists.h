#pragma once

// The daemon's package lists as the loaders read them. Every failure, whatever its cause (no
// connection, a failed call, a reply that is not a list of packages, the daemon's own error
// object), reads as the empty list: the loaders show an empty result, never an error.

#include <qcoro/qcorotask.h>
#include <QString>
#include <optional>
#include <vector>

#include "libvorel/client.h"
#include "libvorel/types.h"

namespace vorel::frontend::daemon_lists {

// The packages of a reply text: a JSON array of package records, else nothing at all.
std::vector<Package> read_packages(const QString& reply);
std::vector<Package> read_packages(const BusResult<QString>& reply);

QCoro::Task<std::vector<Package>> search(std::optional<VorelDaemonProxy> proxy, QString query);
QCoro::Task<std::vector<Package>> search_category(std::optional<VorelDaemonProxy> proxy,
                                                  QString key);
QCoro::Task<std::vector<Package>> list_installed(std::optional<VorelDaemonProxy> proxy);
QCoro::Task<std::vector<Package>> list_updates(std::optional<VorelDaemonProxy> proxy);
// The same, but nothing at all when the daemon could not be asked (no connection, no daemon,
// a failed call): "no updates" must not be told where nobody was asked.
QCoro::Task<std::optional<std::vector<Package>>> list_updates_if_reached(
    std::optional<VorelDaemonProxy> proxy);

}  // namespace vorel::frontend::daemon_lists
