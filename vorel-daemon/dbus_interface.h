#pragma once

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <memory>

#include "vorel-daemon/providers/multi_provider.h"
#include "vorel-daemon/transaction_manager.h"

namespace vorel::daemon {

// The daemon's one bus object: thirteen methods and four signals, no properties. Served as a
// virtual object so that its introspection data is exactly ours (unnamed out arguments, no
// properties) and so that every call can be answered later, each call being a coroutine of its
// own: a slow call delays only its own reply.
class VorelDaemonInterface : public QDBusVirtualObject {
    Q_OBJECT
public:
    VorelDaemonInterface(std::shared_ptr<providers::MultiProvider> dispatcher,
                         std::shared_ptr<TransactionManager> registry, QObject* parent = nullptr);

    // The whole introspection document of the object.
    static QString introspection_xml();

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    // Holds its own handles, so a call still running never depends on this object.
    static QCoro::Task<> dispatch(std::shared_ptr<providers::MultiProvider> dispatcher,
                                  std::shared_ptr<TransactionManager> registry,
                                  QDBusMessage message, QDBusConnection connection);

    std::shared_ptr<providers::MultiProvider> dispatcher_;
    std::shared_ptr<TransactionManager> registry_;
};

}  // namespace vorel::daemon
