#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QProcess>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include "libvorel/client.h"
#include "tests/libvorel/test_daemon.h"
#include "tests/support/private_bus.h"
#include "tests/support/temp_env.h"

namespace vorel {
namespace {

using namespace std::chrono_literals;

VorelDaemonProxy connected_proxy() {
    auto proxy = QCoro::waitFor(connect());
    if (!proxy.ok()) {
        ADD_FAILURE() << proxy.error().message().toStdString();
        std::abort();
    }
    return std::move(proxy).value();
}

// Waits for the next item of a stream, giving up after a while so a missing signal fails the
// test instead of hanging it.
template <class Stream>
auto next_item(const Stream& stream) {
    auto task = [](Stream s) -> QCoro::Task<decltype(QCoro::waitFor(s.next()))> {
        co_return co_await s.next();
    }(stream);
    return QCoro::waitFor(std::move(task));
}

TEST(DaemonClient, ConnectsWithoutADaemonAndCallsFailWithNoOwner) {
    test::PrivateBus bus;
    auto proxy = connected_proxy();
    auto reply = QCoro::waitFor(proxy.list_updates());
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error().type(), QDBusError::ServiceUnknown)
        << reply.error().message().toStdString();
}

TEST(DaemonClient, ConnectFailsWithoutASessionBus) {
    test::TempEnv env;  // an empty runtime folder: no bus socket there either
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DISPLAY");  // no X11 autolaunch of a bus
    auto proxy = QCoro::waitFor(connect());
    ASSERT_FALSE(proxy.ok());
    EXPECT_TRUE(proxy.error().isValid());
    EXPECT_FALSE(proxy.error().message().isEmpty());
}

TEST(DaemonClient, EachConnectOpensItsOwnConnection) {
    test::PrivateBus bus;
    auto first = connected_proxy();
    auto second = connected_proxy();
    EXPECT_NE(first.connection().name(), second.connection().name());
    EXPECT_NE(first.connection().baseService(), second.connection().baseService());
    auto copy = first;
    EXPECT_EQ(copy.connection().baseService(), first.connection().baseService());
}

// The connection's name is the very string the bus library keeps for the connection, so a copy
// the caller holds shares it. Once the proxy is gone and the library has closed the connection,
// that copy must be the string's only holder and still readable: a reference dropped once too
// often while connecting frees the string under both (and the library's later reference changes
// then write into whatever memory took its place).
TEST(DaemonClient, ConnectionNameOutlivesTheClosedConnection) {
    test::PrivateBus bus;
    for (int round = 0; round < 3; ++round) {
        QString name;
        {
            auto proxy = connected_proxy();
            name = proxy.connection().name();
            ASSERT_TRUE(proxy.connection().isConnected());
        }
        // The library finishes closing on its own thread: wait until it has let go of the
        // connection and of its copy of the name.
        QDeadlineTimer deadline(20s);
        while ((QDBusConnection(name).isConnected() || !name.isDetached()) &&
               !deadline.hasExpired())
            QCoro::waitFor(QCoro::sleepFor(5ms));
        EXPECT_FALSE(QDBusConnection(name).isConnected());
        EXPECT_TRUE(name.startsWith(QStringLiteral("vorel-client-"))) << name.toStdString();
        EXPECT_TRUE(name.isDetached());
    }
}

TEST(DaemonClient, CallsCarryTheirArgumentAndReturnTheReply) {
    test::PrivateBus bus;
    TestDaemon daemon;
    auto proxy = connected_proxy();
    struct Case {
        QCoro::Task<BusResult<QString>> (*call)(const VorelDaemonProxy&);
        QString expected_call;
        QString expected_reply;
    };
    const Case cases[] = {
        {[](const VorelDaemonProxy& p) { return p.list_updates(); }, "ListUpdates()", "[]"},
        {[](const VorelDaemonProxy& p) { return p.search("é \"q\""); }, "Search(é \"q\")",
         "search:é \"q\""},
        {[](const VorelDaemonProxy& p) { return p.search_category("games"); },
         "SearchCategory(games)", "category:games"},
        {[](const VorelDaemonProxy& p) { return p.install_package("org.x.Y"); },
         "InstallPackage(org.x.Y)", "install:org.x.Y"},
        {[](const VorelDaemonProxy& p) { return p.install_flatpakref("https://h/a.flatpakref"); },
         "InstallFlatpakref(https://h/a.flatpakref)", "ref:https://h/a.flatpakref"},
        {[](const VorelDaemonProxy& p) { return p.remove_package("lutris:game"); },
         "RemovePackage(lutris:game)", "remove:lutris:game"},
        {[](const VorelDaemonProxy& p) { return p.update_package("org.x.Y"); },
         "UpdatePackage(org.x.Y)", "update:org.x.Y"},
    };
    for (const auto& c : cases) {
        daemon.calls.clear();
        auto reply = QCoro::waitFor(c.call(proxy));
        ASSERT_TRUE(reply.ok()) << c.expected_call.toStdString() << ": "
                                << reply.error().message().toStdString();
        EXPECT_EQ(reply.value(), c.expected_reply);
        EXPECT_EQ(daemon.calls, QStringList{c.expected_call});
    }

    auto cancelled = QCoro::waitFor(proxy.cancel_transaction("running"));
    ASSERT_TRUE(cancelled.ok());
    EXPECT_TRUE(cancelled.value());
    auto unknown = QCoro::waitFor(proxy.cancel_transaction("00000000-0000-4000-8000-000000000000"));
    ASSERT_TRUE(unknown.ok());
    EXPECT_FALSE(unknown.value());
}

TEST(DaemonClient, ErrorRepliesAndWrongReplySignaturesFailTheCall) {
    test::PrivateBus bus;
    TestDaemon daemon;
    auto proxy = connected_proxy();

    auto failed = QCoro::waitFor(proxy.install_package("fail"));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().name(), "org.vorel.Test.Error");
    EXPECT_EQ(failed.error().message(), "boom");

    auto wrong = QCoro::waitFor(proxy.list_installed());
    ASSERT_FALSE(wrong.ok());
    EXPECT_EQ(wrong.error().type(), QDBusError::InvalidSignature);
    EXPECT_EQ(daemon.calls.last(), "ListInstalled()");
}

TEST(DaemonClient, ConcurrentCallsOnCopiesGetTheirOwnReplies) {
    test::PrivateBus bus;
    TestDaemon daemon;
    const auto proxy = connected_proxy();
    const auto copy = proxy;

    QStringList finished;
    auto run = [&finished](VorelDaemonProxy p, QString query) -> QCoro::Task<BusResult<QString>> {
        auto reply = co_await p.search(query);
        finished << query;
        co_return reply;
    };
    auto slow = run(proxy, "slow one");
    auto fast = run(copy, "fast one");
    auto both = [](QCoro::Task<BusResult<QString>> a,
                   QCoro::Task<BusResult<QString>> b) -> QCoro::Task<std::pair<QString, QString>> {
        auto first = co_await a;
        auto second = co_await b;
        co_return std::pair{first.ok() ? first.value() : "error: " + first.error().message(),
                            second.ok() ? second.value() : "error: " + second.error().message()};
    };
    const auto [slow_reply, fast_reply] = QCoro::waitFor(both(std::move(slow), std::move(fast)));
    EXPECT_EQ(slow_reply, "search:slow one");
    EXPECT_EQ(fast_reply, "search:fast one");
    // The fast call was answered while the slow one was still outstanding.
    EXPECT_EQ(finished, (QStringList{"fast one", "slow one"}));
}

TEST(DaemonClient, SignalsArriveInOrderAndDecode) {
    test::PrivateBus bus;
    auto proxy = connected_proxy();
    // Subscribed before the daemon takes its name: messages from the later owner still arrive.
    auto finished = QCoro::waitFor(proxy.receive_transaction_finished());
    auto progress = QCoro::waitFor(proxy.receive_transaction_progress());
    ASSERT_TRUE(finished.ok()) << finished.error().message().toStdString();
    ASSERT_TRUE(progress.ok()) << progress.error().message().toStdString();

    TestDaemon daemon;
    ASSERT_TRUE(test::wait_for_bus_name(kBusName));
    // The same signal from a connection that does not own the daemon's name is not the daemon's.
    auto impostor = QDBusMessage::createSignal(kObjectPath, kInterfaceName, "TransactionFinished");
    impostor << QString("impostor") << true << QString("x");
    ASSERT_TRUE(QDBusConnection::sessionBus().send(impostor));
    // A ping over the same connection comes back only after the bus has routed the impostor and
    // the client's connection has read it: had it been taken, it would be queued by now.
    const QDBusMessage ping = QDBusMessage::createMethodCall(proxy.connection().baseService(), "/",
                                                             "org.freedesktop.DBus.Peer", "Ping");
    ASSERT_EQ(QDBusConnection::sessionBus().call(ping).type(), QDBusMessage::ReplyMessage);

    const QString id = "0b6a4f0e-2f43-4b4e-9a57-0d0c6a6e2c11";
    ASSERT_TRUE(daemon.emit_signal("TransactionProgress", {id, QVariant::fromValue<uchar>(10)}));
    ASSERT_TRUE(daemon.emit_signal("TransactionProgress", {id, QVariant::fromValue<uchar>(100)}));
    ASSERT_TRUE(daemon.emit_signal("TransactionProgress", {id, 100}));  // "si": wrong body
    ASSERT_TRUE(daemon.emit_signal("TransactionFinished", {id}));       // "s": wrong body
    ASSERT_TRUE(daemon.emit_signal("TransactionFinished", {id, true, "Installation successful"}));
    ASSERT_TRUE(daemon.emit_signal("TransactionFinished", {id, false, "Cancelled"}));

    struct Progress {
        bool ok;
        std::uint8_t value;
    };
    for (const Progress& expected : {Progress{true, 10}, Progress{true, 100}, Progress{false, 0}}) {
        auto item = next_item(progress.value());
        ASSERT_TRUE(item.has_value());
        auto args = item->args();
        ASSERT_EQ(args.ok(), expected.ok);
        if (expected.ok) {
            EXPECT_EQ(args.value().transaction_id, id);
            EXPECT_EQ(args.value().progress, expected.value);
        } else {
            EXPECT_EQ(args.error().type(), QDBusError::InvalidSignature);
        }
    }

    auto bad = next_item(finished.value());
    ASSERT_TRUE(bad.has_value());
    EXPECT_FALSE(bad->args().ok());
    auto done = next_item(finished.value());
    ASSERT_TRUE(done.has_value());
    ASSERT_TRUE(done->args().ok());
    EXPECT_EQ(done->args().value().transaction_id, id);
    EXPECT_TRUE(done->args().value().success);
    EXPECT_EQ(done->args().value().message, "Installation successful");
    auto cancelled = next_item(finished.value());
    ASSERT_TRUE(cancelled.has_value());
    ASSERT_TRUE(cancelled->args().ok());
    EXPECT_FALSE(cancelled->args().value().success);
    EXPECT_EQ(cancelled->args().value().message, "Cancelled");
}

TEST(DaemonClient, StreamsEndWhenTheBusGoesAway) {
    test::TempEnv env;
    QProcess bus_daemon;
    bus_daemon.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=1",
                                     "--address=unix:tmpdir=/tmp"});
    ASSERT_TRUE(bus_daemon.waitForReadyRead(10000));
    env.set("DBUS_SESSION_BUS_ADDRESS", bus_daemon.readLine().trimmed());

    auto proxy = connected_proxy();
    auto finished = QCoro::waitFor(proxy.receive_transaction_finished());
    ASSERT_TRUE(finished.ok());
    bus_daemon.kill();
    bus_daemon.waitForFinished();
    EXPECT_FALSE(next_item(finished.value()).has_value());
    auto reply = QCoro::waitFor(proxy.list_updates());
    EXPECT_FALSE(reply.ok());
}

}  // namespace
}  // namespace vorel
