#pragma once

#include <QDBusConnection>
#include <QString>
#include <memory>

#include <qcoro/qcorotask.h>

#include "libvorel/bus_connection.h"
#include "libvorel/bus_result.h"
#include "libvorel/signal_stream.h"

namespace vorel {

// The client of vorel-daemon's bus interface. Copies are cheap and share one connection; calls
// made through them run side by side. Nothing is cached and the daemon is only contacted by the
// calls themselves. Each call waits for its reply without a time limit of its own and fails with
// the bus library's error (no owner of the name, lost connection, an error reply) or when the
// reply does not have the expected signature.
class VorelDaemonProxy {
public:
    class Builder {
    public:
        // Checks the daemon's name, path and interface and makes the proxy.
        BusResult<VorelDaemonProxy> build() const;

    private:
        friend class VorelDaemonProxy;
        explicit Builder(std::shared_ptr<const BusConnection> connection)
            : connection_(std::move(connection)) {}
        std::shared_ptr<const BusConnection> connection_;
    };

    // A builder preset with the daemon's well-known name, object path and interface.
    static Builder builder(QDBusConnection connection);
    // The same for a connection handle that may own its connection.
    static Builder builder(std::shared_ptr<const BusConnection> connection);

    QDBusConnection connection() const { return connection_->connection(); }

    // JSON reply texts, handed back unread.
    QCoro::Task<BusResult<QString>> list_updates() const;
    QCoro::Task<BusResult<QString>> list_installed() const;
    QCoro::Task<BusResult<QString>> search(QString query) const;
    QCoro::Task<BusResult<QString>> search_category(QString category) const;
    // Transaction ids.
    QCoro::Task<BusResult<QString>> install_package(QString package_id) const;
    QCoro::Task<BusResult<QString>> install_flatpakref(QString url) const;
    QCoro::Task<BusResult<QString>> remove_package(QString package_id) const;
    QCoro::Task<BusResult<QString>> update_package(QString package_id) const;
    // True when the daemon cancelled a pending or running transaction.
    QCoro::Task<BusResult<bool>> cancel_transaction(QString transaction_id) const;

    // Subscriptions to the daemon's signals on this proxy's connection.
    QCoro::Task<BusResult<TransactionFinishedStream>> receive_transaction_finished() const;
    QCoro::Task<BusResult<TransactionProgressStream>> receive_transaction_progress() const;

private:
    explicit VorelDaemonProxy(std::shared_ptr<const BusConnection> connection)
        : connection_(std::move(connection)) {}
    std::shared_ptr<const BusConnection> connection_;
};

}  // namespace vorel
