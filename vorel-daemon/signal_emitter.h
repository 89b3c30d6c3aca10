#pragma once

#include <QDBusConnection>
#include <QString>
#include <cstdint>
#include <string>

namespace vorel::daemon {

// Sends the daemon's four broadcast signals from its object. Copyable; every copy names the same
// connection and path. A signal that cannot be sent is ignored by every caller, so the send
// result is only reported.
class SignalEmitter {
public:
    SignalEmitter(QDBusConnection connection, QString path);

    bool transaction_started(const std::string& transaction_id,
                             const std::string& package_id) const;
    bool transaction_progress(const std::string& transaction_id, std::uint8_t progress) const;
    bool transaction_finished(const std::string& transaction_id, bool success,
                              const std::string& message) const;
    bool updates_available(std::uint32_t count) const;

private:
    bool send(const QString& member, const QList<QVariant>& arguments) const;
    QDBusConnection connection_;
    QString path_;
};

}  // namespace vorel::daemon
