#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <functional>
#include <string>
#include <vector>

namespace vorel::test {

// What a client saw, in the order it arrived: signals of the daemon's interface and, for calls
// made with `call_async`, their replies.
struct BusEvent {
    QString kind;  // "signal" or "reply"
    QString member;
    QVariantList args;
};

// The transaction signals among `events` as text: "Started <arg>", "Progress <n>",
// "Finished <true|false> <message>".
std::vector<std::string> describe_signals(const std::vector<BusEvent>& events);
// The percentages of the TransactionProgress signals among `events`, in order.
std::vector<unsigned> percentages(const std::vector<BusEvent>& events);

// A client of the daemon, recording the daemon's signals. Signals are watched on `signal_bus`;
// give it the calling connection itself only where the order of replies and signals matters,
// and make no blocking call on it then: a blocking call lets Qt deliver signals that arrived
// meanwhile out of order.
class BusClient : public QObject {
    Q_OBJECT
public:
    explicit BusClient(QDBusConnection connection) : BusClient(connection, connection) {}
    BusClient(QDBusConnection connection, QDBusConnection signal_bus);

    // A blocking call; the reply (or error) message.
    QDBusMessage call(const QString& member, const QVariantList& args = {},
                      const QString& interface = QString());
    // The first argument of a successful reply as text (JSON answers, transaction ids).
    QString call_text(const QString& member, const QVariantList& args = {});
    // Sends a call whose reply is recorded among the events when it arrives.
    void call_async(const QString& member, const QVariantList& args = {});

    const std::vector<BusEvent>& events() const { return events_; }
    // The signals recorded so far for one transaction id.
    std::vector<BusEvent> signals_for(const QString& transaction_id) const;
    // Spins the event loop until `done` holds; false on timeout.
    bool wait_until(const std::function<bool()>& done, int timeout_ms = 20000);
    // Waits until TransactionFinished has been seen `count` times for the id.
    bool wait_finished(const QString& transaction_id, int count = 1, int timeout_ms = 20000);

private Q_SLOTS:
    void on_signal(const QDBusMessage& message);

private:
    QDBusConnection connection_;
    std::vector<BusEvent> events_;
};

}  // namespace vorel::test
