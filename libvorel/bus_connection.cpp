#include "libvorel/bus_connection.h"

namespace vorel {

std::shared_ptr<const BusConnection> BusConnection::share(QDBusConnection connection) {
    return std::shared_ptr<const BusConnection>(new BusConnection(std::move(connection), false));
}

std::shared_ptr<const BusConnection> BusConnection::adopt(QDBusConnection connection) {
    return std::shared_ptr<const BusConnection>(new BusConnection(std::move(connection), true));
}

BusConnection::BusConnection(QDBusConnection connection, bool owned)
    : connection_(std::move(connection)) {
    if (owned) {
        // A copy of our own: the bus library's copy of the name goes away with the connection.
        const QString name = connection_.name();
        owned_name_ = QString(name.constData(), name.size());
    }
}

BusConnection::~BusConnection() {
    if (!owned_name_.isEmpty()) {
        connection_ = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(owned_name_);
    }
}

}  // namespace vorel
