#include "tests/vorel-frontend/scripted_daemon.h"

#include <QDBusConnectionInterface>
#include <QUuid>
#include <stdexcept>

#include "libvorel/bus_names.h"

namespace vorel::test {

namespace {

QString next_connection_name() {
    static int counter = 0;
    return QStringLiteral("scripted-daemon-%1").arg(++counter);
}

}  // namespace

ScriptedDaemon::ScriptedDaemon()
    : connection_(
          QDBusConnection::connectToBus(QDBusConnection::SessionBus, next_connection_name())) {
    if (!connection_.isConnected())
        throw std::runtime_error("scripted daemon: no session bus");
    if (!connection_.registerObject(QString::fromLatin1(kObjectPath),
                                    QString::fromLatin1(kInterfaceName), this,
                                    QDBusConnection::ExportAllSlots))
        throw std::runtime_error("scripted daemon: cannot register the object");
    if (!connection_.registerService(QString::fromLatin1(kBusName)))
        throw std::runtime_error("scripted daemon: cannot own the name");
}

ScriptedDaemon::~ScriptedDaemon() {
    connection_.unregisterService(QString::fromLatin1(kBusName));
    connection_.unregisterObject(QString::fromLatin1(kObjectPath));
    QDBusConnection::disconnectFromBus(connection_.name());
}

QStringList ScriptedDaemon::calls_of(const QString& method) const {
    QStringList arguments;
    for (const Call& call : calls_) {
        if (call.method == method)
            arguments.append(call.argument);
    }
    return arguments;
}

void ScriptedDaemon::emit_progress(const QString& id, uchar progress) {
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kObjectPath),
                                                     QString::fromLatin1(kInterfaceName),
                                                     QStringLiteral("TransactionProgress"));
    signal << id << QVariant::fromValue(progress);
    connection_.send(signal);
}

void ScriptedDaemon::emit_finished(const QString& id, bool success, const QString& message) {
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kObjectPath),
                                                     QString::fromLatin1(kInterfaceName),
                                                     QStringLiteral("TransactionFinished"));
    signal << id << success << message;
    connection_.send(signal);
}

void ScriptedDaemon::emit_malformed(const QString& member) {
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kObjectPath),
                                                     QString::fromLatin1(kInterfaceName), member);
    signal << 42;
    connection_.send(signal);
}

void ScriptedDaemon::release_replies() {
    const auto held = std::move(held_);
    held_.clear();
    for (const auto& [message, id] : held)
        connection_.send(message.createReply(id));
}

void ScriptedDaemon::release_name() {
    connection_.unregisterService(QString::fromLatin1(kBusName));
}

QString ScriptedDaemon::operation(const QString& method, const QString& argument) {
    calls_.append({method, argument});
    if (fail_operations) {
        sendErrorReply(QDBusError::Failed, QStringLiteral("scripted failure"));
        return {};
    }
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    issued_.append(id);
    if (before_reply)
        before_reply(method, argument, id);
    if (hold_operation_replies) {
        setDelayedReply(true);
        held_.append({message(), id});
        return {};
    }
    return id;
}

QString ScriptedDaemon::InstallPackage(const QString& package_id) {
    return operation(QStringLiteral("InstallPackage"), package_id);
}
QString ScriptedDaemon::InstallFlatpakref(const QString& url) {
    return operation(QStringLiteral("InstallFlatpakref"), url);
}
QString ScriptedDaemon::RemovePackage(const QString& package_id) {
    return operation(QStringLiteral("RemovePackage"), package_id);
}
QString ScriptedDaemon::UpdatePackage(const QString& package_id) {
    return operation(QStringLiteral("UpdatePackage"), package_id);
}

QString ScriptedDaemon::Search(const QString& query) {
    calls_.append({QStringLiteral("Search"), query});
    if (fail_lists) {
        sendErrorReply(QDBusError::Failed, QStringLiteral("scripted failure"));
        return {};
    }
    return search_replies.value(query, QStringLiteral("[]"));
}

QString ScriptedDaemon::SearchCategory(const QString& category) {
    calls_.append({QStringLiteral("SearchCategory"), category});
    if (fail_lists) {
        sendErrorReply(QDBusError::Failed, QStringLiteral("scripted failure"));
        return {};
    }
    return category_replies.value(category, QStringLiteral("[]"));
}

QString ScriptedDaemon::ListInstalled() {
    calls_.append({QStringLiteral("ListInstalled"), {}});
    if (fail_lists) {
        sendErrorReply(QDBusError::Failed, QStringLiteral("scripted failure"));
        return {};
    }
    return installed_reply;
}

QString ScriptedDaemon::ListUpdates() {
    calls_.append({QStringLiteral("ListUpdates"), {}});
    return updates_reply;
}

bool ScriptedDaemon::CancelTransaction(const QString& transaction_id) {
    calls_.append({QStringLiteral("CancelTransaction"), transaction_id});
    if (!cancellable.contains(transaction_id))
        return false;
    cancellable.remove(transaction_id);
    emit_finished(transaction_id, false, QStringLiteral("Cancelled"));
    return true;
}

}  // namespace vorel::test
