#include "tests/libvorel/test_daemon.h"

#include <QTimer>

#include "libvorel/bus_names.h"

namespace {
const QString kConnectionName = QStringLiteral("vorel-test-daemon");
}

TestDaemon::TestDaemon()
    : connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnectionName)) {
    connection_.registerObject(QLatin1String(vorel::kObjectPath), this,
                               QDBusConnection::ExportAllSlots);
    connection_.registerService(QLatin1String(vorel::kBusName));
}

TestDaemon::~TestDaemon() {
    connection_.unregisterService(QLatin1String(vorel::kBusName));
    connection_.unregisterObject(QLatin1String(vorel::kObjectPath));
    connection_ = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(kConnectionName);
}

bool TestDaemon::emit_signal(const QString& member, const QVariantList& arguments) {
    auto message = QDBusMessage::createSignal(QLatin1String(vorel::kObjectPath),
                                              QLatin1String(vorel::kInterfaceName), member);
    message.setArguments(arguments);
    return connection_.send(message);
}

QString TestDaemon::ListUpdates() {
    calls << QStringLiteral("ListUpdates()");
    return QStringLiteral("[]");
}

uint TestDaemon::ListInstalled() {
    calls << QStringLiteral("ListInstalled()");
    return 7;
}

QString TestDaemon::Search(const QString& query) {
    calls << QStringLiteral("Search(%1)").arg(query);
    const QString reply = QStringLiteral("search:") + query;
    if (query.startsWith(QLatin1String("slow"))) {
        setDelayedReply(true);
        QDBusMessage call = message();
        QDBusConnection bus = connection();
        QTimer::singleShot(300, this,
                           [call, bus, reply]() mutable { bus.send(call.createReply(reply)); });
        return {};
    }
    return reply;
}

QString TestDaemon::SearchCategory(const QString& category) {
    calls << QStringLiteral("SearchCategory(%1)").arg(category);
    return QStringLiteral("category:") + category;
}

QString TestDaemon::InstallPackage(const QString& package_id) {
    calls << QStringLiteral("InstallPackage(%1)").arg(package_id);
    if (package_id == QLatin1String("fail")) {
        sendErrorReply(QStringLiteral("org.vorel.Test.Error"), QStringLiteral("boom"));
        return {};
    }
    return QStringLiteral("install:") + package_id;
}

QString TestDaemon::InstallFlatpakref(const QString& url) {
    calls << QStringLiteral("InstallFlatpakref(%1)").arg(url);
    return QStringLiteral("ref:") + url;
}

QString TestDaemon::RemovePackage(const QString& package_id) {
    calls << QStringLiteral("RemovePackage(%1)").arg(package_id);
    return QStringLiteral("remove:") + package_id;
}

QString TestDaemon::UpdatePackage(const QString& package_id) {
    calls << QStringLiteral("UpdatePackage(%1)").arg(package_id);
    return QStringLiteral("update:") + package_id;
}

bool TestDaemon::CancelTransaction(const QString& transaction_id) {
    calls << QStringLiteral("CancelTransaction(%1)").arg(transaction_id);
    return transaction_id == QLatin1String("running");
}
