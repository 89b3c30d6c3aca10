#pragma once

#include <QDBusConnection>
#include <QString>
#include <memory>

namespace vorel {

// A shared handle on one bus connection. When it owns the connection (one opened by `connect`),
// the last handle to go closes it, so a proxy and its streams keep the connection open exactly as
// long as one of them lives.
class BusConnection {
public:
    // Shares a connection that someone else manages (it is never closed here).
    static std::shared_ptr<const BusConnection> share(QDBusConnection connection);
    // Takes over a connection opened under its own name; it is closed with the last handle.
    static std::shared_ptr<const BusConnection> adopt(QDBusConnection connection);

    ~BusConnection();
    BusConnection(const BusConnection&) = delete;
    BusConnection& operator=(const BusConnection&) = delete;

    const QDBusConnection& connection() const { return connection_; }

private:
    BusConnection(QDBusConnection connection, bool owned);
    QDBusConnection connection_;
    QString owned_name_;  // empty unless this handle closes the connection
};

}  // namespace vorel
