#include "libvorel/signal_stream.h"

#include "libvorel/bus_names.h"

namespace vorel {
namespace {

// libdbus tells every connection that it has lost the bus with this local signal.
constexpr const char* kLocalPath = "/org/freedesktop/DBus/Local";
constexpr const char* kLocalInterface = "org.freedesktop.DBus.Local";
constexpr const char* kDisconnected = "Disconnected";

}  // namespace

SignalQueue::SignalQueue(std::shared_ptr<const BusConnection> connection, QString member)
    : connection_(std::move(connection)), member_(std::move(member)) {}

BusResult<std::shared_ptr<SignalQueue>> SignalQueue::subscribe(
    std::shared_ptr<const BusConnection> connection, QString member) {
    std::shared_ptr<SignalQueue> queue(new SignalQueue(connection, member));
    QDBusConnection bus = connection->connection();
    if (!bus.isConnected()) {
        return QDBusError(QDBusError::Disconnected,
                          QStringLiteral("Not connected to D-Bus server"));
    }
    bus.connect(QString(), QLatin1String(kLocalPath), QLatin1String(kLocalInterface),
                QLatin1String(kDisconnected), queue.get(), SLOT(disconnected(QDBusMessage)));
    // The slot takes the whole message, so a body of any signature is delivered and fails only
    // when its arguments are decoded.
    if (!bus.connect(QLatin1String(kBusName), QLatin1String(kObjectPath),
                     QLatin1String(kInterfaceName), member, queue.get(),
                     SLOT(received(QDBusMessage)))) {
        const QDBusError error = bus.lastError();
        return error.isValid() ? error
                               : QDBusError(QDBusError::Failed,
                                            QStringLiteral("cannot subscribe to %1").arg(member));
    }
    return queue;
}

SignalQueue::~SignalQueue() {
    QDBusConnection bus = connection_->connection();
    bus.disconnect(QLatin1String(kBusName), QLatin1String(kObjectPath),
                   QLatin1String(kInterfaceName), member_, this, SLOT(received(QDBusMessage)));
    bus.disconnect(QString(), QLatin1String(kLocalPath), QLatin1String(kLocalInterface),
                   QLatin1String(kDisconnected), this, SLOT(disconnected(QDBusMessage)));
}

struct SignalQueue::Wait {
    SignalQueue* queue;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) { queue->waiters_.push_back(waiter); }
    void await_resume() const noexcept {}
};

void SignalQueue::wake(std::size_t count) {
    while (count-- > 0 && !waiters_.empty()) {
        const std::coroutine_handle<> waiter = waiters_.front();
        waiters_.pop_front();
        // A waiting taker holds a reference on this queue, so it outlives the posted call.
        QMetaObject::invokeMethod(
            this, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }
}

void SignalQueue::received(const QDBusMessage& message) {
    messages_.push_back(message);
    wake(1);
}

void SignalQueue::disconnected(const QDBusMessage&) {
    ended_ = true;
    wake(waiters_.size());
}

QCoro::Task<std::optional<QDBusMessage>> SignalQueue::next(std::shared_ptr<SignalQueue> queue) {
    while (queue->messages_.empty() && !queue->ended_ &&
           queue->connection_->connection().isConnected()) {
        co_await Wait{queue.get()};
    }
    if (queue->messages_.empty()) {
        co_return std::nullopt;
    }
    QDBusMessage message = std::move(queue->messages_.front());
    queue->messages_.pop_front();
    co_return message;
}

}  // namespace vorel
