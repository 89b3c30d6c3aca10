#pragma once

#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <coroutine>
#include <deque>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "libvorel/bus_connection.h"
#include "libvorel/bus_result.h"
#include "libvorel/transaction_signals.h"

namespace vorel {

// Receives one signal of the daemon's interface on one connection and queues the messages until
// they are taken. Lives in the thread that subscribed; the messages arrive through its event loop.
class SignalQueue : public QObject {
    Q_OBJECT
public:
    // Subscribes to `member` sent by the owner of the daemon's name on its path and interface.
    static BusResult<std::shared_ptr<SignalQueue>> subscribe(
        std::shared_ptr<const BusConnection> connection, QString member);
    ~SignalQueue() override;

    // The next message in arrival order; nothing once the connection has closed and every
    // message received before has been taken.
    static QCoro::Task<std::optional<QDBusMessage>> next(std::shared_ptr<SignalQueue> queue);

private Q_SLOTS:
    void received(const QDBusMessage& message);
    void disconnected(const QDBusMessage& message);

private:
    SignalQueue(std::shared_ptr<const BusConnection> connection, QString member);
    struct Wait;
    // Resumes the waiting takers on the next turn of the event loop, never inside the bus
    // library's delivery of a message.
    void wake(std::size_t count);
    std::shared_ptr<const BusConnection> connection_;
    QString member_;
    std::deque<QDBusMessage> messages_;
    bool ended_ = false;
    std::deque<std::coroutine_handle<>> waiters_;
};

// The messages of one signal, in arrival order. Copies share one queue: take from one of them.
template <class Item>
class SignalStream {
public:
    explicit SignalStream(std::shared_ptr<SignalQueue> queue) : queue_(std::move(queue)) {}

    // Waits for the next message; nothing once the stream has ended (the connection closed).
    QCoro::Task<std::optional<Item>> next() const { return next_of(queue_); }

private:
    static QCoro::Task<std::optional<Item>> next_of(std::shared_ptr<SignalQueue> queue) {
        auto message = co_await SignalQueue::next(std::move(queue));
        if (!message) {
            co_return std::nullopt;
        }
        co_return Item{std::move(*message)};
    }
    std::shared_ptr<SignalQueue> queue_;
};

using TransactionStartedStream = SignalStream<TransactionStarted>;
using TransactionProgressStream = SignalStream<TransactionProgress>;
using TransactionFinishedStream = SignalStream<TransactionFinished>;
using UpdatesAvailableStream = SignalStream<UpdatesAvailable>;

}  // namespace vorel
