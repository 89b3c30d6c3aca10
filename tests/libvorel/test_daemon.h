#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariant>

// A small stand-in for vorel-daemon on the test's bus: answers the calls the client makes with
// texts derived from their arguments, and lets the test emit signals from the daemon's name.
class TestDaemon : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.vorel.VorelDaemon1")
public:
    // Connects on its own session-bus connection, serves the object and takes the well-known name.
    TestDaemon();
    ~TestDaemon() override;

    QDBusConnection connection() const { return connection_; }
    // Sends a signal of the daemon's interface with the given arguments.
    bool emit_signal(const QString& member, const QVariantList& arguments);

    QStringList calls;  // "Member(argument)" in arrival order

public Q_SLOTS:
    QString ListUpdates();
    uint ListInstalled();                  // answers with the wrong signature on purpose
    QString Search(const QString& query);  // "slow..." answers after a delay
    QString SearchCategory(const QString& category);
    QString InstallPackage(const QString& package_id);  // "fail" answers with a bus error
    QString InstallFlatpakref(const QString& url);
    QString RemovePackage(const QString& package_id);
    QString UpdatePackage(const QString& package_id);
    bool CancelTransaction(const QString& transaction_id);  // true only for "running"

private:
    QDBusConnection connection_;
};
