#include "vorel-frontend/bus/daemon_presence.h"

#include "libvorel/bus_names.h"

namespace vorel::frontend {

QString daemon_connected_text() {
    return QStringLiteral("Connected to Vorel daemon.");
}

QString daemon_not_running_text() {
    return QStringLiteral("Warning: Vorel daemon not running. Start vorel-daemon first.");
}

DaemonPresence::DaemonPresence(QDBusConnection connection, std::function<void()> lost,
                               std::function<void()> back)
    : watcher_(
          QString::fromLatin1(kBusName), connection,
          QDBusServiceWatcher::WatchForUnregistration | QDBusServiceWatcher::WatchForRegistration) {
    connect(&watcher_, &QDBusServiceWatcher::serviceUnregistered, this,
            [lost = std::move(lost)] { lost(); });
    connect(&watcher_, &QDBusServiceWatcher::serviceRegistered, this,
            [back = std::move(back)] { back(); });
}

}  // namespace vorel::frontend
