/*
 * Records what a test client sees of the daemon on D-Bus and lets the test wait for it. The
 * constructor connects on_signal to four signals of the daemon's interface from any sender, and
 * each arrival is appended to events_. call_async appends its reply to the same list, so events_
 * holds signals and replies in the order they were delivered. signals_for, describe_signals and
 * percentages filter such a list by transaction id or member. wait_until and wait_finished run a
 * local event loop in 10 ms slices so that queued deliveries reach events_ while a test waits.
 */
#include "tests/vorel-daemon/bus_client.h"

#include <QCoreApplication>
#include <QDBusPendingCallWatcher>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include "libvorel/bus_names.h"

namespace vorel::test {

std::vector<std::string> describe_signals(const std::vector<BusEvent>& events) {
    std::vector<std::string> out;
    for (const auto& e : events) {
        // Argument 0 of each signal is the transaction id, which signals_for matches on. Here
        // argument 1 is the package for Started, the percentage for Progress and the success flag
        // for Finished, whose argument 2 is the message.
        if (e.member == QLatin1String("TransactionStarted"))
            out.push_back("Started " + e.args.value(1).toString().toStdString());
        else if (e.member == QLatin1String("TransactionProgress"))
            out.push_back("Progress " + std::to_string(e.args.value(1).value<uchar>()));
        else if (e.member == QLatin1String("TransactionFinished"))
            out.push_back(std::string("Finished ") +
                          (e.args.value(1).toBool() ? "true " : "false ") +
                          e.args.value(2).toString().toStdString());
    }
    return out;
}

std::vector<unsigned> percentages(const std::vector<BusEvent>& events) {
    std::vector<unsigned> out;
    for (const auto& e : events)
        if (e.member == QLatin1String("TransactionProgress"))
            out.push_back(e.args.value(1).value<uchar>());
    return out;
}

BusClient::BusClient(QDBusConnection connection, QDBusConnection signal_bus)
    : connection_(std::move(connection)) {
    for (const char* name :
         {"TransactionStarted", "TransactionProgress", "TransactionFinished", "UpdatesAvailable"}) {
        // An empty service string matches any sender, so signals are recorded whichever unique
        // name the daemon holds on this bus.
        signal_bus.connect(QString(), QString::fromLatin1(vorel::kObjectPath),
                           QString::fromLatin1(vorel::kInterfaceName), QString::fromLatin1(name),
                           this, SLOT(on_signal(QDBusMessage)));
    }
}

void BusClient::on_signal(const QDBusMessage& message) {
    events_.push_back({QStringLiteral("signal"), message.member(), message.arguments()});
}

QDBusMessage BusClient::call(const QString& member, const QVariantList& args,
                             const QString& interface) {
    QDBusMessage message = QDBusMessage::createMethodCall(
        QString::fromLatin1(vorel::kBusName), QString::fromLatin1(vorel::kObjectPath),
        interface.isNull() ? QString::fromLatin1(vorel::kInterfaceName) : interface, member);
    message.setArguments(args);
    // Blocks for up to 60 s; on failure the returned message is an error message rather than a
    // reply, and call_text checks for that.
    return connection_.call(message, QDBus::Block, 60000);
}

QString BusClient::call_text(const QString& member, const QVariantList& args) {
    QDBusMessage reply = call(member, args);
    // A failed call yields "<error: …>" text instead of an empty string, so the error shows up in
    // a failing comparison, and JSON parsing of it fails.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return QStringLiteral("<error: %1>").arg(reply.errorMessage());
    return reply.arguments().first().toString();
}

void BusClient::call_async(const QString& member, const QVariantList& args) {
    QDBusMessage message = QDBusMessage::createMethodCall(
        QString::fromLatin1(vorel::kBusName), QString::fromLatin1(vorel::kObjectPath),
        QString::fromLatin1(vorel::kInterfaceName), member);
    message.setArguments(args);
    // The watcher is a child of this client, and the finished handler frees it with deleteLater
    // once its reply is recorded.
    auto* watcher = new QDBusPendingCallWatcher(connection_.asyncCall(message, 60000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, member](QDBusPendingCallWatcher* w) {
                // Error replies are recorded too, with kind "reply" and whatever arguments the
                // error message carries.
                events_.push_back({QStringLiteral("reply"), member, w->reply().arguments()});
                w->deleteLater();
            });
}

std::vector<BusEvent> BusClient::signals_for(const QString& transaction_id) const {
    std::vector<BusEvent> out;
    for (const auto& e : events_) {
        // The id comparison is exact and case-sensitive: a signal sent with an upper-cased copy of
        // an id is not returned for the lower-case id.
        if (e.kind == QLatin1String("signal") && !e.args.isEmpty() &&
            e.args.first().toString() == transaction_id)
            out.push_back(e);
    }
    return out;
}

bool BusClient::wait_until(const std::function<bool()>& done, int timeout_ms) {
    // done is tested before the deadline, so a condition that already holds returns true even with
    // a zero timeout.
    QDeadlineTimer deadline(timeout_ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // A fresh loop quit by a 10 ms timer lets pending D-Bus deliveries and timers run between
        // checks of done.
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

bool BusClient::wait_finished(const QString& transaction_id, int count, int timeout_ms) {
    return wait_until(
        [&] {
            int seen = 0;
            // Counts every TransactionFinished for the id, so count 2 waits for two separate
            // endings of one transaction.
            for (const auto& e : signals_for(transaction_id))
                seen += e.member == QLatin1String("TransactionFinished");
            return seen >= count;
        },
        timeout_ms);
}

}  // namespace vorel::test
