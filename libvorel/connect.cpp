#include "libvorel/connect.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include "libvorel/types.h"

namespace vorel {

QCoro::Task<BusResult<VorelDaemonProxy>> connect() {
    const QString name = QStringLiteral("vorel-client-") + QString::fromStdString(new_uuid_v4());
    // Authentication and registration with the bus block; they run on a pool thread.
    // The job and its future are named values, not temporaries inside co_await: g++ 12 destroys
    // such a temporary lambda twice, and the second destruction drops one reference too many on
    // the captured name. The bus library keeps that very string as the connection's name, so it
    // was freed while still in use, and later reference changes wrote into whatever memory had
    // taken its place (seen as a crash when the window's engine was destroyed).
    auto open = [name] { return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name); };
    QFuture<QDBusConnection> opening =
        QtConcurrent::run(QThreadPool::globalInstance(), std::move(open));
    QDBusConnection connection = co_await opening;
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
