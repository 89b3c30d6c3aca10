#pragma once

#include <qcoro/qcorotask.h>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>
#include <functional>

namespace vorel::frontend {

// Waits on one bus connection for vorel-daemon's name to gain an owner and then runs `appeared`
// once, on the thread that made the watch. Used when the window starts before the daemon: the
// tasks that need the daemon from the start (the signal listener, the first update check) begin
// as soon as it is there. Destroying the watch stops it.
class DaemonWatch : public QObject {
    Q_OBJECT
public:
    DaemonWatch(QDBusConnection connection, std::function<void()> appeared);

private:
    QCoro::Task<> check_now(QDBusConnection connection);
    void fire();

    QDBusServiceWatcher watcher_;
    std::function<void()> appeared_;
};

}  // namespace vorel::frontend
