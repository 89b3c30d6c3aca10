#include "libvorel/connect.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include "libvorel/types.h"

namespace vorel {

QCoro::Task<BusResult<VorelDaemonProxy>> connect() {
    const QString name = QStringLiteral("vorel-client-") + QString::fromStdString(new_uuid_v4());
    // Authentication and registration with the bus block; they run on a pool thread.
    QDBusConnection connection = co_await QtConcurrent::run(QThreadPool::globalInstance(), [name] {
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    });
    if (!connection.isConnected()) {
        QDBusError error = connection.lastError();
        connection = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(name);
        if (!error.isValid()) {
            error = QDBusError(QDBusError::Disconnected,
                               QStringLiteral("Not connected to D-Bus server"));
        }
        co_return error;
    }
    co_return VorelDaemonProxy::builder(BusConnection::adopt(std::move(connection))).build();
}

}  // namespace vorel
