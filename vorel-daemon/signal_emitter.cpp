#include "vorel-daemon/signal_emitter.h"

#include <QDBusMessage>

#include "libvorel/bus_names.h"

namespace vorel::daemon {

namespace {
QString text(const std::string& s) {
    return QString::fromStdString(s);
}
}  // namespace

SignalEmitter::SignalEmitter(QDBusConnection connection, QString path)
    : connection_(std::move(connection)), path_(std::move(path)) {}

bool SignalEmitter::send(const QString& member, const QList<QVariant>& arguments) const {
    QDBusMessage signal =
        QDBusMessage::createSignal(path_, QString::fromLatin1(vorel::kInterfaceName), member);
    signal.setArguments(arguments);
    return connection_.send(signal);
}

bool SignalEmitter::transaction_started(const std::string& transaction_id,
                                        const std::string& package_id) const {
    return send(QStringLiteral("TransactionStarted"), {text(transaction_id), text(package_id)});
}

bool SignalEmitter::transaction_progress(const std::string& transaction_id,
                                         std::uint8_t progress) const {
    // uchar travels as "y".
    return send(QStringLiteral("TransactionProgress"),
                {text(transaction_id), QVariant::fromValue(static_cast<uchar>(progress))});
}

bool SignalEmitter::transaction_finished(const std::string& transaction_id, bool success,
                                         const std::string& message) const {
    return send(QStringLiteral("TransactionFinished"),
                {text(transaction_id), QVariant(success), text(message)});
}

bool SignalEmitter::updates_available(std::uint32_t count) const {
    return send(QStringLiteral("UpdatesAvailable"),
                {QVariant::fromValue(static_cast<uint>(count))});
}

}  // namespace vorel::daemon
