#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <functional>

namespace vorel::test {

// A stand-in for vorel-daemon on the test's private session bus: it owns the daemon's name,
// answers the methods the graphical program calls with canned replies, records every call and
// emits the two signals the program listens to when the test says so.
class ScriptedDaemon : public QObject, protected QDBusContext {
    Q_OBJECT

public:
    struct Call {
        QString method;
        QString argument;
    };

    ScriptedDaemon();
    ~ScriptedDaemon() override;

    // Canned replies.
    QMap<QString, QString> search_replies;    // by query; "[]" when absent
    QMap<QString, QString> category_replies;  // by key; "[]" when absent
    QString installed_reply = QStringLiteral("[]");
    QString updates_reply = QStringLiteral("[]");
    QSet<QString> cancellable;            // ids CancelTransaction answers true for
    bool fail_operations = false;         // answer operations with a bus error
    bool hold_operation_replies = false;  // keep operation replies until release_replies()
    // Answer Search, SearchCategory and ListInstalled with a bus error.
    bool fail_lists = false;
    // Runs after an operation is recorded, before its reply is sent (with the new id).
    std::function<void(const QString& method, const QString& argument, const QString& id)>
        before_reply;

    const QList<Call>& calls() const { return calls_; }
    QStringList calls_of(const QString& method) const;
    // The transaction ids handed out, in order.
    const QStringList& issued_ids() const { return issued_; }

    void emit_progress(const QString& id, uchar progress);
    void emit_finished(const QString& id, bool success, const QString& message);
    // A signal with the right name but a body of the wrong form.
    void emit_malformed(const QString& member);
    void release_replies();
    // Gives up the daemon's name while the connection stays, as a daemon being replaced does.
    void release_name();

public slots:
    QString InstallPackage(const QString& package_id);
    QString InstallFlatpakref(const QString& url);
    QString RemovePackage(const QString& package_id);
    QString UpdatePackage(const QString& package_id);
    QString Search(const QString& query);
    QString SearchCategory(const QString& category);
    QString ListInstalled();
    QString ListUpdates();
    bool CancelTransaction(const QString& transaction_id);

private:
    QString operation(const QString& method, const QString& argument);

    QDBusConnection connection_;
    QList<Call> calls_;
    QStringList issued_;
    QList<QPair<QDBusMessage, QString>> held_;
};

}  // namespace vorel::test
