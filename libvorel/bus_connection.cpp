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
        // Taken now, as a copy of our own: reading the name back while the connection is being
        // closed is not safe with this bus library.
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
