#include "vorel-frontend/bus/daemon_calls.h"

#include <qcoro/qcorodbuspendingcall.h>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace vorel::frontend::daemon_calls {

namespace {

template <class T>
std::optional<T> value_of(BusResult<T> result) {
    if (!result)
        return std::nullopt;
    return std::move(result).value();
}

// The attempt writes what it has found so far, so that a connection made in time is kept even
// when the owner check is still waiting at the limit.
struct Attempt {
    StartupConnection found;
    bool done = false;
};

QCoro::Task<> connect_and_check(std::shared_ptr<Attempt> attempt, std::chrono::milliseconds limit,
                                QPointer<QEventLoop> loop) {
    std::optional<VorelDaemonProxy> proxy = value_of(co_await vorel::connect());
    if (proxy) {
        attempt->found.proxy = proxy;
        attempt->found.daemon_running = co_await daemon_has_owner(proxy->connection(), limit);
    }
    attempt->done = true;
    if (loop)
        loop->quit();
}

}  // namespace

QCoro::Task<bool> daemon_has_owner(QDBusConnection connection, std::chrono::milliseconds limit) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    call << QString::fromLatin1(kBusName);
    QDBusPendingCall pending = connection.asyncCall(call, static_cast<int>(limit.count()));
    co_await pending;
    QDBusPendingReply<bool> reply = pending;
    co_return !reply.isError() && reply.value();
}

QCoro::Task<std::optional<VorelDaemonProxy>> connect_proxy() {
    co_return value_of(co_await vorel::connect());
}

StartupConnection connect_blocking(std::chrono::milliseconds limit) {
    QEventLoop loop;
    auto attempt = std::make_shared<Attempt>();
    // When the limit passes first the attempt goes on unobserved; what it finds later is dropped
    // with it, and an unused connection closes.
    connect_and_check(attempt, limit, QPointer<QEventLoop>(&loop));
    if (!attempt->done) {
        QTimer::singleShot(limit, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // A copy: the attempt may still change its own record after this returns.
    return attempt->found;
}

QCoro::Task<std::optional<QString>> start_operation(VorelDaemonProxy proxy, QString kind,
                                                    QString argument) {
    if (kind == QLatin1String("install"))
        co_return value_of(co_await proxy.install_package(std::move(argument)));
    if (kind == QLatin1String("remove"))
        co_return value_of(co_await proxy.remove_package(std::move(argument)));
    if (kind == QLatin1String("update"))
        co_return value_of(co_await proxy.update_package(std::move(argument)));
    if (kind == QLatin1String("flatpakref"))
        co_return value_of(co_await proxy.install_flatpakref(std::move(argument)));
    co_return std::nullopt;
}

QCoro::Task<std::optional<bool>> cancel(VorelDaemonProxy proxy, QString transaction_id) {
    co_return value_of(co_await proxy.cancel_transaction(std::move(transaction_id)));
}

QCoro::Task<std::optional<QString>> search(VorelDaemonProxy proxy, QString query) {
    co_return value_of(co_await proxy.search(std::move(query)));
}

}  // namespace vorel::frontend::daemon_calls
