#pragma once

#include <QProcess>
#include <QString>
#include <memory>

namespace vorel::test {

// A private session bus (its own dbus-daemon) for one test, so that tests running side by side
// never see each other's names. Sets DBUS_SESSION_BUS_ADDRESS while it lives; create it before the
// first use of QDBusConnection::sessionBus() in the process.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    QString address() const { return address_; }

private:
    std::unique_ptr<QProcess> daemon_;
    QString address_;
    QByteArray previous_;
    bool had_previous_ = false;
};

// Waits, spinning the Qt event loop, until `name` has an owner on the session bus.
// Returns false after `timeout_ms`.
bool wait_for_bus_name(const QString& name, int timeout_ms = 20000);

// Waits until `name` has no owner any more.
bool wait_for_bus_name_gone(const QString& name, int timeout_ms = 20000);

}  // namespace vorel::test
