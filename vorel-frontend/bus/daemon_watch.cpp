#include "vorel-frontend/bus/daemon_watch.h"

#include <QPointer>
#include <chrono>

#include "libvorel/bus_names.h"
#include "vorel-frontend/bus/daemon_calls.h"

namespace vorel::frontend {

DaemonWatch::DaemonWatch(QDBusConnection connection, std::function<void()> appeared)
    : watcher_(QString::fromLatin1(kBusName), connection,
               QDBusServiceWatcher::WatchForRegistration),
      appeared_(std::move(appeared)) {
    connect(&watcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] { fire(); });
    // The owner check of start-up and this watch are two steps; the daemon may have taken its
    // name between them, and then no registration would be seen.
    check_now(std::move(connection));
}

QCoro::Task<> DaemonWatch::check_now(QDBusConnection connection) {
    // Asked once, for a daemon that appeared before the watch began.
    const QPointer<DaemonWatch> self(this);
    const bool running =
        co_await daemon_calls::daemon_has_owner(connection, std::chrono::milliseconds(25000));
    if (running && self)
        self->fire();
}

void DaemonWatch::fire() {
    if (!appeared_)
        return;
    watcher_.setWatchedServices({});
    std::function<void()> appeared = std::move(appeared_);
    appeared_ = nullptr;
    appeared();
}

}  // namespace vorel::frontend
