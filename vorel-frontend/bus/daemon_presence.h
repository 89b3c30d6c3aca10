#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QString>
#include <functional>

namespace vorel::frontend {

// The status texts for the daemon being reachable or not.
QString daemon_connected_text();
QString daemon_not_running_text();

// Follows vorel-daemon's name on one bus connection for as long as the watch lives: `lost` runs
// each time the name loses its owner (the daemon ended, crashed or is being replaced), `back`
// each time it gains one again. Both run on the thread that made the watch. A daemon that ends
// sends nothing of its own, so without this the window would wait for its signals for ever.
class DaemonPresence : public QObject {
    Q_OBJECT
public:
    DaemonPresence(QDBusConnection connection, std::function<void()> lost,
                   std::function<void()> back);

private:
    QDBusServiceWatcher watcher_;
};

}  // namespace vorel::frontend
