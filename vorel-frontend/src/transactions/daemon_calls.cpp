/*
 * Wraps the daemon's client calls so each gives a value or nothing, dropping the failure reason
 * that BusResult carries. connect_proxy and the operation calls are coroutines for the
 * controller's handlers. connect_blocking is the one synchronous entry, for start-up: it runs a
 * local event loop until the connect-and-owner check finishes or its time limit passes.
 */
#include "vorel-frontend/src/transactions/daemon_calls.h"

#include <qcoro/qcorodbuspendingcall.h>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QEventLoop>
#include <QTimer>
#include <memory>

namespace vorel::frontend::daemon_calls {

namespace {

// Any failed result becomes nullopt; a successful one is moved out, so the result passed in is
// consumed.
template <class T>
std::optional<T> value_of(BusResult<T> result) {
    if (!result)
        return std::nullopt;
    return std::move(result).value();
}

// Connects, then asks the bus whether anybody owns the daemon's name (this never starts the
// daemon). The owner check shares the caller's time limit.
QCoro::Task<std::optional<VorelDaemonProxy>> connect_and_check(std::chrono::milliseconds limit) {
    std::optional<VorelDaemonProxy> proxy = value_of(co_await vorel::connect());
    if (!proxy)
        co_return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    call << QString::fromLatin1(kBusName);
    // The limit goes to Qt as a whole number of milliseconds in an int, in place of the
    // connection's default call timeout.
    QDBusPendingCall pending = proxy->connection().asyncCall(call, static_cast<int>(limit.count()));
    co_await pending;
    QDBusPendingReply<bool> reply = pending;
    // A bus error, a timeout and a false answer all count as no daemon; the proxy is dropped here
    // and its connection with it.
    if (reply.isError() || !reply.value())
        co_return std::nullopt;
    co_return proxy;
}

}  // namespace

QCoro::Task<std::optional<VorelDaemonProxy>> connect_proxy() {
    co_return value_of(co_await vorel::connect());
}

std::optional<VorelDaemonProxy> connect_blocking(std::chrono::milliseconds limit) {
    QEventLoop loop;
    // The outer optional records whether the attempt has finished; the inner one is its outcome.
    // It lives on the heap, shared with the callback, so the callback's write still has storage if
    // it runs after this function has returned.
    auto result = std::make_shared<std::optional<std::optional<VorelDaemonProxy>>>();
    // When the limit passes first the attempt goes on unobserved; its proxy, if any, is dropped
    // with the attempt and the connection closes.
    QCoro::connect(connect_and_check(limit), &loop,
                   [result, &loop](std::optional<VorelDaemonProxy> proxy) {
                       *result = std::move(proxy);
                       loop.quit();
                   });
    // An attempt that finished at once needs no loop. Otherwise the loop runs until the callback
    // or the timer quits it; if the timer wins, the outer optional stays empty and the result is
    // nothing.
    if (!result->has_value()) {
        QTimer::singleShot(limit, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return result->value_or(std::nullopt);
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
