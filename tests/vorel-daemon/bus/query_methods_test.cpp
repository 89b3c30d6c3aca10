// Every reply form of the query methods, on the real daemon (placeholder sources) and on the
// scripted one.
#include <QDBusMessage>
#include <QFile>
#include <QUuid>
#include <nlohmann/json.hpp>

#include "tests/vorel-daemon/daemon_test.h"

namespace vorel::test {
namespace {

using nlohmann::json;

// dump() without indentation keeps ordered_json's key order, so the result can be compared with
// reply text character for character.
QString text(const nlohmann::ordered_json& j) {
    return QString::fromStdString(j.dump());
}

class PlaceholderQueriesTest : public DaemonTest {
protected:
    // Every test in this fixture runs against a real daemon started before the test body.
    void SetUp() override { start(); }
};

TEST_F(PlaceholderQueriesTest, EmptySourcesAnswerEmptyForms) {
    // A fresh UUID is well-formed but names no transaction. It is tried next to "not-a-uuid", so
    // both a malformed id and an unknown id are covered.
    const QString random_id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    struct Case {
        const char* member;
        QVariantList args;
        QString reply;
    };
    // Each case gives a member, its arguments and the exact reply text. Lists answer "[]", single
    // lookups answer "null", and RunPackage answers an object with "success": false and the error.
    const Case cases[] = {
        {"Search", {QString()}, "[]"},
        {"Search", {QStringLiteral("anything")}, "[]"},
        {"SearchCategory", {QStringLiteral("Office")}, "[]"},
        {"GetAppInfo", {QStringLiteral("org.example.App")}, "null"},
        {"GetAppInfo", {QStringLiteral("lutris:some-game")}, "null"},
        {"ListInstalled", {}, "[]"},
        {"ListUpdates", {}, "[]"},
        {"GetTransaction", {QStringLiteral("not-a-uuid")}, "null"},
        {"GetTransaction", {random_id}, "null"},
        {"RunPackage",
         {QStringLiteral("distrobox:vorel-debian:htop:deb")},
         R"({"error":"Provider error: Running distrobox applications is not supported. Use distrobox-enter directly.","success":false})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(client_->call_text(QString::fromLatin1(c.member), c.args), c.reply) << c.member;
    }
    for (const QString& id : {QStringLiteral("not-a-uuid"), random_id}) {
        // The reply is checked raw: it must be a reply, not an error message, and its first
        // argument must be false.
        QDBusMessage reply = client_->call(QStringLiteral("CancelTransaction"), {id});
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage);
        EXPECT_EQ(reply.arguments().value(0), QVariant(false));
    }
    QDBusMessage refreshed = client_->call(QStringLiteral("RefreshCache"));
    ASSERT_EQ(refreshed.type(), QDBusMessage::ReplyMessage);
    // RefreshCache answers true even though every source is empty.
    EXPECT_EQ(refreshed.arguments().value(0), QVariant(true));

    // RefreshCache is the last call made, so once its log line appears, the lines of the earlier
    // calls are present too.
    ASSERT_TRUE(daemon_->wait_for_output(QStringLiteral("RefreshCache")));
    const QString log = daemon_->output();
    EXPECT_TRUE(log.contains(QLatin1String(
        "vorel_daemon::dbus_interface: RunPackage failed: Provider error: Running distrobox")));
    EXPECT_TRUE(log.contains(QLatin1String("vorel_daemon::dbus_interface: Search: anything")));
    EXPECT_TRUE(log.contains(QLatin1String("GetTransaction: not-a-uuid")));
    EXPECT_TRUE(log.contains(QLatin1String("CancelTransaction: not-a-uuid")));
    // RunPackage's, and GetAppInfo's of the game: no Lutris catalogue server answers here.
    EXPECT_TRUE(log.contains(QLatin1String(
        "vorel_daemon::dbus_interface: GetAppInfo failed: Provider error: Whitelist fetch: ")));
    // The count expects only the two failures checked above. Any further error line, or the text
    // "ERROR" inside any message, would change it.
    EXPECT_EQ(log.count(QLatin1String("ERROR")), 2) << log.toStdString();
    // None of these calls may emit UpdatesAvailable, including ListUpdates when it finds nothing.
    for (const auto& e : client_->events())
        EXPECT_NE(e.member, QStringLiteral("UpdatesAvailable"));
}

// Any peer on the bus chooses the arguments, and each is logged: a line break or a terminal
// escape in one must not forge a log line of its own.
TEST_F(PlaceholderQueriesTest, ArgumentsAreLoggedOnOneLine) {
    // The argument holds a line break, a fake level in brackets and an ESC sequence.
    const QString forged = QStringLiteral("x\n[info] vorel_daemon: forged\x1b[2J");
    EXPECT_EQ(client_->call_text(QStringLiteral("Search"), {forged}), QStringLiteral("[]"));
    EXPECT_EQ(client_->call_text(QStringLiteral("GetTransaction"), {forged}),
              QStringLiteral("null"));
    ASSERT_TRUE(daemon_->wait_for_output(QStringLiteral("GetTransaction: ")));
    const QString log = daemon_->output();
    // The line break and ESC each appear as one space: "x\n[info]" becomes "x [info]", and
    // "\x1b[2J" becomes " [2J".
    EXPECT_TRUE(log.contains(QLatin1String("Search: x [info] vorel_daemon: forged [2J")))
        << log.toStdString();
    EXPECT_FALSE(log.contains(QLatin1String("\n[info] vorel_daemon: forged")));
    EXPECT_FALSE(log.contains(QChar(0x1b)));
}

// ScriptedQueriesTest starts nothing itself. Each test passes its own script to start_scripted.
class ScriptedQueriesTest : public DaemonTest {};

TEST_F(ScriptedQueriesTest, ListsComeFromTheSourcesInTheirFixedOrders) {
    // Each key names a source, and under it each operation maps to that source's answer. No source
    // has a "search" entry, so Search results come from the daemon matching over the fetch_all
    // lists. Lutris's fetch_all fails and contributes nothing.
    json script = {
        {"flatpak",
         {{"fetch_all", {package_json("org.alpha.App", "Alpha", "Flatpak", "First")}},
          {"list_installed", {package_json("org.alpha.App", "Alpha", "Flatpak")}},
          {"list_updates",
           {package_json("org.alpha.App", "Alpha", "Flatpak"),
            package_json("org.beta.App", "Beta", "Flatpak")}},
          {"search_category", {package_json("org.alpha.App", "Alpha", "Flatpak")}}}},
        {"distrobox",
         {{"fetch_all", {package_json("distrobox:d:tool:deb", "Tool", "Distrobox", "ALPHA tool")}},
          {"list_installed", {package_json("distrobox:d:tool:deb", "Tool", "Distrobox")}},
          {"list_updates", {package_json("distrobox:d:tool:deb", "Tool", "Distrobox")}}}},
        {"lutris",
         {{"fetch_all", {{"error", "lutris is down"}}},
          {"list_installed", {{"error", "lutris is down"}}},
          {"list_updates", {package_json("lutris:game", "Game", "Lutris")}}}},
        {"appimage",
         {{"fetch_all", {package_json("appimage:Zed", "Zed", "AppImage")}},
          {"list_installed", {package_json("appimage:Zed", "Zed", "AppImage")}}}},
    };
    start_scripted(script);

    // The helper calls a member, parses the JSON reply and keeps each package's "id" in reply
    // order.
    auto ids = [&](const QString& member, const QVariantList& args = {}) {
        json list = json::parse(client_->call_text(member, args).toStdString());
        std::vector<std::string> out;
        for (const auto& p : list)
            out.push_back(p["id"].get<std::string>());
        return out;
    };
    using V = std::vector<std::string>;
    // An empty query returns every cached package in the order flatpak, distrobox, appimage.
    EXPECT_EQ(ids(QStringLiteral("Search"), {QString()}),
              (V{"org.alpha.App", "distrobox:d:tool:deb", "appimage:Zed"}));
    // "alp" finds the distrobox tool only through its text "ALPHA tool", so the match ignores
    // case. Zed does not match.
    EXPECT_EQ(ids(QStringLiteral("Search"), {QStringLiteral("alp")}),
              (V{"org.alpha.App", "distrobox:d:tool:deb"}));
    // The installed list uses a different order, with distrobox before flatpak.
    EXPECT_EQ(ids(QStringLiteral("ListInstalled")),
              (V{"distrobox:d:tool:deb", "org.alpha.App", "appimage:Zed"}));
    // Only flatpak scripts search_category, so the reply holds only its package.
    EXPECT_EQ(ids(QStringLiteral("SearchCategory"), {QStringLiteral("Office")}),
              (V{"org.alpha.App"}));

    // Lutris is never asked for updates; the count is announced before the reply arrives.
    BusClient caller(QDBusConnection::sessionBus());  // replies and signals on one connection
    // The call is asynchronous, so the signal and the reply are both recorded on this connection
    // in the order they arrive.
    caller.call_async(QStringLiteral("ListUpdates"));
    ASSERT_TRUE(caller.wait_until([&] {
        for (const auto& e : caller.events())
            if (e.kind == QLatin1String("reply"))
                return true;
        return false;
    }));
    const auto& events = caller.events();
    // Exactly two events are expected: the signal first, then the reply.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].member, QStringLiteral("UpdatesAvailable"));
    // The count must travel as an unsigned 32-bit value. It is 3, made of 1 from distrobox and 2
    // from flatpak; Lutris's scripted update is not counted.
    EXPECT_EQ(events[0].args.value(0).metaType(), QMetaType::fromType<uint>());
    EXPECT_EQ(events[0].args.value(0).toUInt(), 3u);
    EXPECT_EQ(events[1].kind, QStringLiteral("reply"));
    json updates = json::parse(events[1].args.value(0).toString().toStdString());
    ASSERT_EQ(updates.size(), 3u);
    // The update list again puts distrobox before flatpak, and flatpak's own entries keep their
    // scripted order.
    EXPECT_EQ(updates[0]["id"], "distrobox:d:tool:deb");
    EXPECT_EQ(updates[1]["id"], "org.alpha.App");
    EXPECT_EQ(updates[2]["id"], "org.beta.App");

    // A failing source is left out without a word in the log.
    EXPECT_FALSE(daemon_->output().contains(QLatin1String("lutris is down")));
}

TEST_F(ScriptedQueriesTest, FailuresAreFoldedIntoTheReplyAfterOneErrorLine) {
    // The text holds a quote, a backslash and a line break. It checks that the reply escapes them
    // and that the log keeps the entry on one line.
    const std::string nasty = "bad \"quote\" \\ back\nslash";
    json script = {
        {"flatpak",
         {{"search_category", {{"error", "catalogue unreadable"}}},
          {"get_app_info",
           {{"org.found.App", package_json("org.found.App", "Found", "Flatpak", "é")},
            {"org.broken.App", {{"error", "no catalogue"}}}}},
          {"run", {{"org.broken.App", {{"error", nasty}}}}}}},
    };
    start_scripted(script);

    EXPECT_EQ(client_->call_text(QStringLiteral("SearchCategory"), {QStringLiteral("Office")}),
              QStringLiteral("[]"));
    // A found package comes back exactly as its JSON, so "é" checks that non-ASCII text survives
    // the round trip.
    EXPECT_EQ(client_->call_text(QStringLiteral("GetAppInfo"), {QStringLiteral("org.found.App")}),
              text(package_json("org.found.App", "Found", "Flatpak", "é")));
    EXPECT_EQ(client_->call_text(QStringLiteral("GetAppInfo"), {QStringLiteral("org.broken.App")}),
              QStringLiteral("null"));
    // An unknown id answers "null" without a log line, which is why the count below is 1: only
    // org.broken.App's failure is logged.
    EXPECT_EQ(client_->call_text(QStringLiteral("GetAppInfo"), {QStringLiteral("org.unknown.App")}),
              QStringLiteral("null"));
    // org.found.App has no "run" entry, so the scripted run succeeds at once.
    EXPECT_EQ(client_->call_text(QStringLiteral("RunPackage"), {QStringLiteral("org.found.App")}),
              QStringLiteral(R"({"success":true})"));

    json failed = json::parse(
        client_->call_text(QStringLiteral("RunPackage"), {QStringLiteral("org.broken.App")})
            .toStdString());
    // The reply carries the error text unchanged after "Provider error: ", including its quote,
    // backslash and line break.
    EXPECT_EQ(failed, (json{{"error", "Provider error: " + nasty}, {"success", false}}));

    // The broken RunPackage is the last call made, so once its line appears the earlier failures
    // are already logged.
    ASSERT_TRUE(daemon_->wait_for_output(QStringLiteral("RunPackage failed")));
    const QString log = daemon_->output();
    EXPECT_TRUE(
        log.contains(QLatin1String("SearchCategory failed: Provider error: catalogue unreadable")));
    EXPECT_TRUE(log.contains(QLatin1String("GetAppInfo failed: Provider error: no catalogue")));
    EXPECT_EQ(log.count(QLatin1String("GetAppInfo failed")), 1);
    // The error's line break stays out of the log.
    EXPECT_TRUE(log.contains(
        QLatin1String(R"(RunPackage failed: Provider error: bad "quote" \ back slash)")));
}

TEST_F(ScriptedQueriesTest, ASlowRefreshDelaysOnlyItsOwnReply) {
    // The gate is open for the start-up fill, then closed for the refresh under test.
    const QString gate = env_.root() + QStringLiteral("/fill-gate");
    auto open_gate = [&] {
        QFile f(gate);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    // The gate file is created so the start-up fetch_all passes it, then removed so the next
    // fetch_all, the refresh's, waits and polls for it.
    open_gate();
    start_scripted({{"flatpak", {{"fetch_all", {{"gate", gate.toStdString()}}}}}});
    QFile::remove(gate);

    // The call is not awaited; its reply stays pending while the refresh's fetch is held at the
    // gate.
    client_->call_async(QStringLiteral("RefreshCache"));
    ASSERT_TRUE(daemon_->wait_for_output(QStringLiteral("dbus_interface: RefreshCache")));
    // Another call is answered meanwhile, and no RefreshCache reply has arrived yet, so the held
    // refresh blocks only its own caller.
    EXPECT_EQ(client_->call_text(QStringLiteral("GetTransaction"), {QStringLiteral("x")}),
              QStringLiteral("null"));
    EXPECT_TRUE(client_->events().empty());

    open_gate();
    // Recreating the gate lets the held fetch_all return, so RefreshCache's reply of true arrives
    // as the first event.
    ASSERT_TRUE(client_->wait_until([&] { return !client_->events().empty(); }));
    EXPECT_EQ(client_->events()[0].kind, QStringLiteral("reply"));
    EXPECT_EQ(client_->events()[0].args.value(0), QVariant(true));
}

}  // namespace
}  // namespace vorel::test
