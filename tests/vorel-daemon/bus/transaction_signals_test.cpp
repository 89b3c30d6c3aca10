// The operation methods and their transaction tasks: signal sequences, records, cancellation and
// the package cache, on the daemon with scripted sources.
#include <QDBusConnection>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "tests/vorel-daemon/daemon_test.h"

namespace vorel::test {
namespace {

using nlohmann::json;

// The signals as `describe_signals` gives them, each percentage checked to travel as a byte.
std::vector<std::string> describe(const std::vector<BusEvent>& events) {
    // Checks the wire type first, because describe_signals reads the percentage with
    // value<uchar>() and would print the same digits if a wider integer type were sent.
    for (const auto& e : events) {
        if (e.member == QLatin1String("TransactionProgress")) {
            EXPECT_EQ(e.args.value(1).metaType(), QMetaType::fromType<uchar>());
        }
    }
    return describe_signals(events);
}

// Helpers shared by the tests: record reads a transaction's JSON through GetTransaction, gate
// names a file under the environment root, and open creates that file.
class TransactionTest : public DaemonTest {
protected:
    // json::parse throws on the "<error: …>" text call_text returns for a failed call, so a failed
    // lookup fails the test.
    json record(const QString& id) {
        return json::parse(
            client_->call_text(QStringLiteral("GetTransaction"), {id}).toStdString());
    }
    // The tests hand these paths to scripted operations as gates and call open on them once the
    // held operation should continue.
    QString gate(const char* name) { return env_.root() + '/' + QLatin1String(name); }
    void open(const QString& path) {
        QFile f(path);
        // An ASSERT inside this helper returns only from the helper, not from the calling test.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
};

using Seq = std::vector<std::string>;

// Each case runs one operation and compares the whole signal sequence, as seen by an unrelated
// connection, with the record left behind.
TEST_F(TransactionTest, SuccessfulOperationsAnnounceStartProgressAndOutcome) {
    start_scripted({
        {"flatpak",
         {{"install", {{"org.ok.App", {{"progress", {20, 50}}}}}},
          {"update", {{"org.ok.App", {{"progress", {40}}}}}},
          {"install_flatpakref", {{"https://example.org/ok.flatpakref", {{"progress", {5}}}}}}}},
    });
    // Broadcasts: a connection that made none of the calls sees them too.
    QDBusConnection third = QDBusConnection::connectToBus(bus_.address(), QStringLiteral("third"));
    ASSERT_TRUE(third.isConnected());
    // The watcher subscribes to signals on the third connection only, so its events show that
    // signals are broadcast rather than sent to the caller.
    BusClient watcher(third);

    struct Case {
        const char* member;
        const char* argument;
        Seq signals_seen;
        const char* type;
        const char* provider;
    };
    // The scripted percentages are followed by a Progress 100 before Finished: install scripted
    // with 20 and 50 yields 20, 50, 100. RemovePackage has no script entry, still succeeds and
    // reports 10 then 100.
    const Case cases[] = {
        {"InstallPackage",
         "org.ok.App",
         {"Started org.ok.App", "Progress 20", "Progress 50", "Progress 100",
          "Finished true Installation successful"},
         "Install",
         "Flatpak"},
        {"UpdatePackage",
         "org.ok.App",
         {"Started org.ok.App", "Progress 40", "Progress 100", "Finished true Update successful"},
         "Update",
         "Flatpak"},
        {"InstallFlatpakref",
         "https://example.org/ok.flatpakref",
         {"Started https://example.org/ok.flatpakref", "Progress 5", "Progress 100",
          "Finished true Installation successful"},
         "Install",
         "Flatpak"},
        {"RemovePackage",
         "org.ok.App",
         {"Started org.ok.App", "Progress 10", "Progress 100", "Finished true Removal successful"},
         "Remove",
         "Flatpak"},
        // The AppImage branch reports 10 and 100 around the install itself.
        {"InstallPackage",
         "appimage:Tool",
         {"Started appimage:Tool", "Progress 10", "Progress 100", "Progress 100",
          "Finished true Installation successful"},
         "Install",
         "AppImage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member + std::string(" ") + c.argument);
        QString id =
            client_->call_text(QString::fromLatin1(c.member), {QString::fromLatin1(c.argument)});
        // The id must be a lower-case version 4 UUID in text form: the third group starts with 4,
        // the fourth with 8, 9, a or b.
        ASSERT_TRUE(
            QRegularExpression(
                QStringLiteral(
                    "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                .match(id)
                .hasMatch())
            << id.toStdString();
        // Waits on the watcher and not on client_, so the sequence checked is the one the
        // uninvolved connection received.
        ASSERT_TRUE(watcher.wait_finished(id));
        EXPECT_EQ(describe(watcher.signals_for(id)), c.signals_seen);
        json r = record(id);
        EXPECT_EQ(r["transaction_type"], c.type);
        EXPECT_EQ(r["status"], "Success");
        EXPECT_EQ(r["progress"], 100);
        EXPECT_EQ(r["package_id"], c.argument);
        EXPECT_EQ(r["provider"], c.provider);
    }
}

// The Flatpak failures end with no Progress 100 signal, yet the record still holds progress 100.
TEST_F(TransactionTest, FailedOperationsCarryTheErrorTextAndNoClosingProgress) {
    start_scripted({
        {"flatpak",
         {{"install", {{"org.bad.App", {{"progress", {30}}, {"error", "boom"}}}}},
          {"remove", {{"org.bad.App", {{"error", "still \"running\""}}}}}}},
        {"appimage", {{"install", {{"appimage:Bad", {{"error", "Not an AppImage path: x"}}}}}}},
    });
    struct Case {
        const char* member;
        const char* argument;
        Seq signals_seen;
        const char* log_line;
    };
    const Case cases[] = {
        {"InstallPackage",
         "org.bad.App",
         {"Started org.bad.App", "Progress 30", "Finished false Provider error: boom"},
         "Install failed: Provider error: boom"},
        {"RemovePackage",
         "org.bad.App",
         {"Started org.bad.App", "Progress 10", "Finished false Provider error: still \"running\""},
         "Remove failed: Provider error: still \"running\""},
        {"InstallPackage",
         "appimage:Bad",
         {"Started appimage:Bad", "Progress 10", "Progress 100",
          "Finished false Provider error: Not an AppImage path: x"},
         "Install failed: Provider error: Not an AppImage path: x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        QString id =
            client_->call_text(QString::fromLatin1(c.member), {QString::fromLatin1(c.argument)});
        ASSERT_TRUE(client_->wait_finished(id));
        Seq seen = describe(client_->signals_for(id));
        EXPECT_EQ(seen, c.signals_seen);
        json r = record(id);
        // Cuts the "Finished false " prefix off the last signal, so the record's Failed text is
        // checked against exactly what was sent, such as "Provider error: boom".
        std::string message = seen.back().substr(std::string("Finished false ").size());
        EXPECT_EQ(r["status"], (json{{"Failed", message}}));
        EXPECT_EQ(r["progress"], 100);
        // The daemon also writes "<type> failed: <message>" to standard output.
        EXPECT_TRUE(daemon_->wait_for_output(QString::fromLatin1(c.log_line)));
    }
}

TEST_F(TransactionTest, TheReplyReachesTheCallerBeforeTheTransactionsFirstSignal) {
    start_scripted({{"flatpak", {{"install", {{"org.bad.App", {{"error", "fails at once"}}}}}}}});
    BusClient caller(QDBusConnection::sessionBus());  // replies and signals on one connection
    // Sent asynchronously on the connection that receives the signals, so no blocking call
    // reorders what is delivered to it.
    caller.call_async(QStringLiteral("InstallPackage"), {QStringLiteral("org.bad.App")});
    // The scripted error comes at once with no progress, so reply, Started and Finished are the
    // three events expected.
    ASSERT_TRUE(caller.wait_until([&] { return caller.events().size() >= 3; }));
    const auto& events = caller.events();
    ASSERT_EQ(events[0].kind, QStringLiteral("reply"));
    // The id is taken from the reply, which proves the caller knows it before any signal carrying
    // it arrives.
    QString id = events[0].args.value(0).toString();
    EXPECT_EQ(events[1].member, QStringLiteral("TransactionStarted"));
    EXPECT_EQ(events[1].args.value(0).toString(), id);
    EXPECT_EQ(events[2].member, QStringLiteral("TransactionFinished"));
}

// Both operations are held by one gate so their early state can be read while they are still in
// flight.
TEST_F(TransactionTest, AFreshTransactionIsPendingWithTheProviderItsIdNames) {
    const QString hold = gate("hold");
    start_scripted({
        {"distrobox", {{"install", {{"", {{"gate", hold.toStdString()}}}}}}},
        {"appimage", {{"install", {{"lutris:x.AppImage", {{"gate", hold.toStdString()}}}}}}},
    });
    // An empty package id is recorded with the Distrobox provider.
    QString empty = client_->call_text(QStringLiteral("InstallPackage"), {QString()});
    // Read straight after the call, while the gated operation has not reported anything: status
    // Pending, progress 0.
    json r = record(empty);
    EXPECT_EQ(r, (json{{"id", empty.toStdString()},
                       {"transaction_type", "Install"},
                       {"status", "Pending"},
                       {"progress", 0},
                       {"package_id", ""},
                       {"provider", "Distrobox"}}));
    // Recorded as Lutris, handled by the AppImage source (which reports 10 at once).
    QString odd =
        client_->call_text(QStringLiteral("InstallPackage"), {QStringLiteral("lutris:x.AppImage")});
    EXPECT_EQ(record(odd)["provider"], "Lutris");
    // Polls the record through blocking GetTransaction calls until the AppImage source's 10
    // arrives.
    ASSERT_TRUE(client_->wait_until([&] { return record(odd)["progress"] == 10; }));
    EXPECT_EQ(record(odd)["status"], "Running");
    // Releasing the gate lets both held operations finish.
    open(hold);
    ASSERT_TRUE(client_->wait_finished(empty));
    ASSERT_TRUE(client_->wait_finished(odd));
    EXPECT_EQ(record(odd)["status"], "Success");
}

TEST_F(TransactionTest, CancellingAnInstallFailsItTwiceAndOnlyOnce) {
    start_scripted(
        {{"flatpak", {{"install", {{"org.slow.App", {{"progress", {15}}, {"hang", true}}}}}}}});
    QString id =
        client_->call_text(QStringLiteral("InstallPackage"), {QStringLiteral("org.slow.App")});
    // Two signals for the id are Started and Progress 15, so the hung install is running when it
    // is cancelled.
    ASSERT_TRUE(client_->wait_until([&] { return client_->signals_for(id).size() >= 2; }));
    EXPECT_EQ(record(id)["status"], "Running");

    // Upper-case letters name the same transaction; the cancel's own signal echoes them and
    // goes out before the reply.
    const QString upper = id.toUpper();
    // A second client whose calls and signals share one connection, so the order of the cancel's
    // reply and its signal can be checked.
    BusClient caller(QDBusConnection::sessionBus());  // replies and signals on one connection
    caller.call_async(QStringLiteral("CancelTransaction"), {upper});
    ASSERT_TRUE(caller.wait_until([&] {
        for (const auto& e : caller.events())
            if (e.kind == QLatin1String("reply"))
                return true;
        return false;
    }));
    // Reduces the caller's events to the order of the cancel reply and the Finished signals,
    // marking the one that carries the upper-case id.
    std::vector<std::string> order;
    for (const auto& e : caller.events()) {
        if (e.kind == QLatin1String("reply")) {
            EXPECT_EQ(e.args.value(0), QVariant(true));
            order.push_back("reply");
        } else if (e.member == QLatin1String("TransactionFinished")) {
            order.push_back(e.args.value(0).toString() == upper ? "finished-upper" : "finished");
        }
    }
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[0], "finished-upper");
    EXPECT_EQ(order[1], "reply");

    // Then the task announces its own end, with the canonical id.
    ASSERT_TRUE(daemon_->wait_for_output(QStringLiteral("Transaction %1 cancelled").arg(id)));
    // client_ records every signal, not just those for one id, so both Finished signals are
    // counted here: one for the upper-case id, one for the canonical id.
    ASSERT_TRUE(client_->wait_until([&] {
        int n = 0;
        for (const auto& e : client_->events())
            n += e.member == QLatin1String("TransactionFinished");
        return n == 2;
    }));
    std::vector<std::string> ends;
    for (const auto& e : client_->events()) {
        if (e.member != QLatin1String("TransactionFinished"))
            continue;
        EXPECT_FALSE(e.args.value(1).toBool());
        EXPECT_EQ(e.args.value(2).toString(), QStringLiteral("Cancelled"));
        ends.push_back(e.args.value(0).toString().toStdString());
    }
    // Both lists are sorted because only the pair of ids is checked here, not their order.
    std::sort(ends.begin(), ends.end());
    std::vector<std::string> expected{id.toStdString(), upper.toStdString()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ends, expected);
    EXPECT_EQ(record(id), (json{{"id", id.toStdString()},
                                {"transaction_type", "Install"},
                                {"status", {{"Failed", "Cancelled"}}},
                                {"progress", 100},
                                {"package_id", "org.slow.App"},
                                {"provider", "Flatpak"}}));

    // Cancelling a transaction that has already ended answers false.
    QDBusMessage again = client_->call(QStringLiteral("CancelTransaction"), {id});
    EXPECT_EQ(again.arguments().value(0), QVariant(false));
    const auto before = client_->events().size();
    // The condition is never true, so this just waits 300 ms for any stray signal; the false
    // result is ignored.
    client_->wait_until([] { return false; }, 300);
    EXPECT_EQ(client_->events().size(), before);
}

// The operation ends but a copy of its progress sender lives on: the outcome is still announced
// (after a bounded wait), and what that copy sends afterwards reaches neither the record nor the
// bus.
TEST_F(TransactionTest, ASenderThatOutlivesItsOperationDoesNotHoldTheOutcome) {
    // The late gate releases a progress report that the kept sender sends after the install has
    // finished.
    const QString late = gate("late");
    start_scripted({{"flatpak",
                     {{"install",
                       {{"org.kept.App",
                         {{"progress", {30}},
                          {"keep_sender", true},
                          {"late_progress", {60}},
                          {"late_gate", late.toStdString()}}}}},
                      {"update", {{"org.kept.App", {{"keep_sender", true}}}}}}}});
    // UpdatePackage has no scripted progress, so its only progress signal is the closing 100.
    const struct {
        const char* member;
        Seq signals_seen;
    } cases[] = {
        {"InstallPackage",
         {"Started org.kept.App", "Progress 30", "Progress 100",
          "Finished true Installation successful"}},
        {"UpdatePackage",
         {"Started org.kept.App", "Progress 100", "Finished true Update successful"}},
    };
    QStringList ids;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        const QString id =
            client_->call_text(QString::fromLatin1(c.member), {QStringLiteral("org.kept.App")});
        ASSERT_TRUE(client_->wait_finished(id));
        EXPECT_EQ(describe(client_->signals_for(id)), c.signals_seen);
        EXPECT_EQ(record(id)["status"], "Success");
        ids.append(id);
    }

    const QString install_id = ids.front();
    open(late);
    // The scripted source logs "late progress sent" once it has sent the late 60.
    ASSERT_TRUE(client_->wait_until(
        [&] { return daemon_->calls().contains(QStringLiteral("late progress sent")); }));
    // A signal it caused would follow within moments.
    client_->wait_until([] { return false; }, 300);
    // No Progress 60 was recorded and the record still shows 100 and Success after the late send.
    EXPECT_EQ(describe(client_->signals_for(install_id)), cases[0].signals_seen);
    EXPECT_EQ(record(install_id)["progress"], 100);
    EXPECT_EQ(record(install_id)["status"], "Success");
}

TEST_F(TransactionTest, ACancelledRemovalRunsOnAndReportsItsRealOutcome) {
    const QString hold = gate("remove-hold");
    start_scripted({{"flatpak", {{"remove", {{"org.slow.App", {{"gate", hold.toStdString()}}}}}}}});
    QString id =
        client_->call_text(QStringLiteral("RemovePackage"), {QStringLiteral("org.slow.App")});
    // Cancelled while the removal waits at its gate: the call answers true and the record turns to
    // Failed Cancelled at once.
    QDBusMessage cancelled = client_->call(QStringLiteral("CancelTransaction"), {id});
    EXPECT_EQ(cancelled.arguments().value(0), QVariant(true));
    EXPECT_EQ(record(id)["status"], (json{{"Failed", "Cancelled"}}));
    open(hold);
    // Two Finished signals are awaited: the cancel's and the removal's own when it completes.
    ASSERT_TRUE(client_->wait_finished(id, 2));
    // The removal keeps running after its cancellation, and its real outcome replaces the
    // Cancelled status in the record.
    EXPECT_EQ(describe(client_->signals_for(id)),
              (Seq{"Started org.slow.App", "Progress 10", "Finished false Cancelled",
                   "Progress 100", "Finished true Removal successful"}));
    EXPECT_EQ(record(id)["status"], "Success");
}

TEST_F(TransactionTest, OnlyASuccessfulOperationEmptiesThePackageCache) {
    start_scripted({{"flatpak", {{"install", {{"org.bad.App", {{"error", "no"}}}}}}}});
    // Counts Flatpak catalogue fetches in the call log the scripted sources write.
    auto fetches = [&] {
        int n = 0;
        for (const auto& line : daemon_->calls())
            n += line.startsWith(QLatin1String("flatpak fetch_all"));
        return n;
    };
    // With no catalogue scripted, an empty search answers with an empty JSON array.
    EXPECT_EQ(client_->call_text(QStringLiteral("Search"), {QString()}), QStringLiteral("[]"));
    EXPECT_EQ(fetches(), 1);  // the start-up fill serves the search

    QString failed =
        client_->call_text(QStringLiteral("InstallPackage"), {QStringLiteral("org.bad.App")});
    ASSERT_TRUE(client_->wait_finished(failed));
    client_->call_text(QStringLiteral("Search"), {QString()});
    // The failed install left the cache filled, so this search triggered no new fetch.
    EXPECT_EQ(fetches(), 1);

    // org.ok.App has no script entry and succeeds.
    QString ok =
        client_->call_text(QStringLiteral("InstallPackage"), {QStringLiteral("org.ok.App")});
    ASSERT_TRUE(client_->wait_finished(ok));
    client_->call_text(QStringLiteral("Search"), {QString()});
    // The second fetch shows the successful install emptied the cache and the next search refilled
    // it.
    EXPECT_EQ(fetches(), 2);
}

}  // namespace
}  // namespace vorel::test
