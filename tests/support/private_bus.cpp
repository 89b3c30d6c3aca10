#include "tests/support/private_bus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QThread>
#include <stdexcept>

namespace vorel::test {

PrivateBus::PrivateBus() : daemon_(std::make_unique<QProcess>()) {
    had_previous_ = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
    previous_ = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    daemon_->setProgram(QStringLiteral("dbus-daemon"));
    daemon_->setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                           QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1"),
                           QStringLiteral("--address=unix:tmpdir=/tmp")});
    daemon_->setProcessChannelMode(QProcess::SeparateChannels);
    daemon_->start();
    if (!daemon_->waitForStarted(10000)) throw std::runtime_error("cannot start dbus-daemon");
    QDeadlineTimer deadline(10000);
    QByteArray line;
    while (!line.contains('\n') && !deadline.hasExpired()) {
        daemon_->waitForReadyRead(200);
        line += daemon_->readAllStandardOutput();
    }
    address_ = QString::fromUtf8(line.trimmed());
    if (address_.isEmpty()) throw std::runtime_error("dbus-daemon printed no address");
    qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
}

PrivateBus::~PrivateBus() {
    QDBusConnection::disconnectFromBus(QStringLiteral("qt_default_session_bus"));
    daemon_->terminate();
    if (!daemon_->waitForFinished(5000)) daemon_->kill();
    daemon_->waitForFinished(2000);
    if (had_previous_)
        qputenv("DBUS_SESSION_BUS_ADDRESS", previous_);
    else
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

namespace {

bool wait_for(const QString& name, bool present, int timeout_ms) {
    QDeadlineTimer deadline(timeout_ms);
    auto* bus = QDBusConnection::sessionBus().interface();
    if (!bus) return false;
    while (!deadline.hasExpired()) {
        if (bus->isServiceRegistered(name).value() == present) return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(50);
    }
    return false;
}

}  // namespace

bool wait_for_bus_name(const QString& name, int timeout_ms) { return wait_for(name, true, timeout_ms); }

bool wait_for_bus_name_gone(const QString& name, int timeout_ms) {
    return wait_for(name, false, timeout_ms);
}

}  // namespace vorel::test
