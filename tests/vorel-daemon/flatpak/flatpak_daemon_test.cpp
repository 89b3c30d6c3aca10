// The real daemon process with the real Flatpak source, on the fixture repository in a
// throw-away home and system installation, over a private bus; the `flatpak` command checks the
// outcome as an independent peer.
#include <QFile>
#include <nlohmann/json.hpp>

#include "tests/support/http_test_server.h"
#include "tests/vorel-daemon/daemon_test.h"
#include "tests/vorel-daemon/flatpak/flatpak_env.h"

namespace vorel::test {
namespace {

using nlohmann::json;
using Seq = std::vector<std::string>;

const char* kHelloJson =
    R"({"id":"org.test.Hello","name":"Hello","version":"","description":"Says hello from a tiny sandbox",)"
    R"("provider":"Flatpak","installed":false,"icon_url":"local:org.test.Hello.png","remote":"test",)"
    R"("screenshots":["https://vorel.test/screenshots/hello-1.png","https://vorel.test/screenshots/hello-2.png"]})";

// "Started <arg>", "Progress", "Progress 100", "Finished <true|false> <message>": percentages
// below 100 are reported without their value (how many arrive and which depends on timing).
Seq describe(const std::vector<BusEvent>& events) {
    Seq out;
    for (const auto& e : events) {
        if (e.member == QLatin1String("TransactionStarted")) {
            out.push_back("Started " + e.args.value(1).toString().toStdString());
        } else if (e.member == QLatin1String("TransactionProgress")) {
            const unsigned v = e.args.value(1).value<uchar>();
            out.push_back(v == 100 ? "Progress 100" : "Progress");
        } else if (e.member == QLatin1String("TransactionFinished")) {
            out.push_back(std::string("Finished ") +
                          (e.args.value(1).toBool() ? "true " : "false ") +
                          e.args.value(2).toString().toStdString());
        }
    }
    return out;
}

// Without the percentages below 100, whose number depends on timing.
Seq without_partial_progress(Seq s) {
    s.erase(std::remove(s.begin(), s.end(), "Progress"), s.end());
    return s;
}

class FlatpakDaemonTest : public DaemonTest {
protected:
    // The fixture as the user remote "test" at `url` (file:// when empty), then the real daemon
    // with the real `flatpak` and this test's home.
    void start_on_fixture(const QStringList& options = {}, const QString& url = {}) {
        dir_ = build_fixture(env_, options);
        add_remote("test", url.isEmpty() ? "file://" + dir_ + "/repo" : url);
        start_real();
    }
    void start_real(QProcessEnvironment extra = {}) {
        DaemonProcess::Options options;
        options.extra_env = extra;
        options.extra_env.insert("PATH", "/usr/bin:/bin");
        options.extra_env.insert("HOME", env_.home());
        start(std::move(options));
    }
    json call_json(const QString& member, const QVariantList& args = {}) {
        return json::parse(client_->call_text(member, args).toStdString());
    }
    // Starts an operation and waits for its end; its signals as `describe` gives them.
    std::vector<BusEvent> transaction(const QString& member, const QString& argument,
                                      int timeout_ms = 120000) {
        const QString id = client_->call_text(member, {argument});
        EXPECT_FALSE(id.isEmpty());
        EXPECT_TRUE(client_->wait_finished(id, 1, timeout_ms)) << member.toStdString();
        return client_->signals_for(id);
    }
    QString dir_;
};

TEST_F(FlatpakDaemonTest, QueriesAnswerTheFixtureAppsByteExact) {
    start_on_fixture();
    EXPECT_EQ(client_->call_text("Search", {"hello"}).toStdString(),
              std::string("[") + kHelloJson + "]");
    EXPECT_EQ(client_->call_text("GetAppInfo", {"org.test.Hello"}).toStdString(), kHelloJson);
    EXPECT_EQ(client_->call_text("GetAppInfo", {"org.test.Nowhere"}), "null");

    json utility = call_json("SearchCategory", {"utility"});
    ASSERT_EQ(utility.size(), 2u);
    std::set<std::string> ids{utility[0]["id"], utility[1]["id"]};
    EXPECT_EQ(ids, (std::set<std::string>{"org.test.Failing", "org.test.Hello"}));
    EXPECT_EQ(call_json("SearchCategory", {"development"})[0]["id"], "org.test.Editor");

    EXPECT_EQ(client_->call_text("ListInstalled"), "[]");
    EXPECT_EQ(client_->call_text("ListUpdates"), "[]");
}

TEST_F(FlatpakDaemonTest, InstallUpdateRunAndRemoveThroughTheBus) {
    start_on_fixture();
    auto installed = transaction("InstallPackage", "org.test.Hello");
    EXPECT_EQ(
        without_partial_progress(describe(installed)),
        (Seq{"Started org.test.Hello", "Progress 100", "Finished true Installation successful"}))
        << ::testing::PrintToString(describe(installed));
    EXPECT_TRUE(flatpak_user_apps().contains("org.test.Hello\t1.0\ttest"));
    EXPECT_EQ(call_json("Search", {"hello"})[0]["installed"], true);
    EXPECT_EQ(
        client_->call_text("ListInstalled").toStdString(),
        R"([{"id":"org.test.Hello","name":"Hello","version":"1.0","description":"Says hello from a tiny sandbox",)"
        R"("provider":"Flatpak","installed":true,"icon_url":null,"remote":"test","screenshots":[]}])");

    // A new commit: ListUpdates lists it and announces the count before its reply.
    ASSERT_TRUE(make_flatpak_repo(dir_, {"--update", "org.test.Hello"}).ok());
    const size_t before = client_->events().size();
    client_->call_async("ListUpdates");
    ASSERT_TRUE(client_->wait_until([&] {
        for (size_t i = before; i < client_->events().size(); ++i)
            if (client_->events()[i].kind == "reply")
                return true;
        return false;
    }));
    std::vector<std::string> order;
    for (size_t i = before; i < client_->events().size(); ++i) {
        const auto& e = client_->events()[i];
        order.push_back(e.kind.toStdString() + " " + e.member.toStdString());
        if (e.member == "UpdatesAvailable") {
            EXPECT_EQ(e.args.value(0).toUInt(), 1u);
        }
        if (e.kind == "reply") {
            EXPECT_EQ(json::parse(e.args.value(0).toString().toStdString())[0]["id"],
                      "org.test.Hello");
        }
    }
    EXPECT_EQ(order, (Seq{"signal UpdatesAvailable", "reply ListUpdates"}));

    auto updated = transaction("UpdatePackage", "org.test.Hello");
    EXPECT_EQ(describe(updated).back(), "Finished true Update successful");
    EXPECT_TRUE(flatpak_user_apps().contains("org.test.Hello\t2.0\ttest"));

    EXPECT_EQ(client_->call_text("RunPackage", {"org.test.Hello"}), R"({"success":true})");
    QFile ran(env_.home() + "/.var/app/org.test.Hello/data/ran");
    ASSERT_TRUE(ran.open(QIODevice::ReadOnly));
    EXPECT_EQ(ran.readAll(), "2.0\n");

    auto removed = transaction("RemovePackage", "org.test.Hello");
    EXPECT_EQ(describe(removed), (Seq{"Started org.test.Hello", "Progress", "Progress 100",
                                      "Finished true Removal successful"}));
    EXPECT_EQ(percentages(removed), (std::vector<unsigned>{10, 100}));
    EXPECT_FALSE(flatpak_user_apps().contains("org.test.Hello"));
    EXPECT_EQ(client_->call_text("ListInstalled"), "[]");
}

// A launched application is no child the daemon takes down with it: stopped while the app runs,
// the daemon ends and the app runs to its end.
TEST_F(FlatpakDaemonTest, ALaunchedAppOutlivesTheDaemon) {
    dir_ = build_fixture(env_);
    add_remote("test", "file://" + dir_ + "/repo");
    flatpak_ok({"--user", "install", "-y", "--noninteractive", "test", "org.test.Hello"});
    // The app runs until the test lets it go, so it is still running when the daemon stops.
    QProcessEnvironment extra;
    extra.insert("VOREL_FIXTURE_APP_HOLD", "1");
    start_real(extra);
    client_->call_async("RunPackage", {"org.test.Hello"});
    ASSERT_TRUE(daemon_->wait_for_output("RunPackage: org.test.Hello"));
    const QString data = env_.home() + "/.var/app/org.test.Hello/data";
    ASSERT_TRUE(spin_until([&] { return QFile::exists(data + "/started"); }, 30000));
    daemon_->interrupt();
    ASSERT_TRUE(daemon_->wait_for_exit());
    EXPECT_EQ(daemon_->exit_code(), 0);
    const QString ran = data + "/ran";
    EXPECT_FALSE(QFile::exists(ran));
    QFile release(data + "/release");
    ASSERT_TRUE(release.open(QIODevice::WriteOnly));
    release.close();
    EXPECT_TRUE(spin_until([&] { return QFile::exists(ran); }, 15000));
}

TEST_F(FlatpakDaemonTest, FailuresAreReportedWithTheirTexts) {
    start_on_fixture({"--flatpakref", "org.test.Editor"});
    EXPECT_EQ(describe(transaction("InstallPackage", "org.test.Nowhere")).back(),
              "Finished false Provider error: remote 'flathub' not found");
    EXPECT_EQ(describe(transaction("RemovePackage", "org.test.Editor")).back(),
              "Finished false Transaction failed: 'org.test.Editor' is not installed");
    EXPECT_EQ(describe(transaction("UpdatePackage", "org.test.Editor")).back(),
              "Finished false Transaction failed: 'org.test.Editor' is not installed");
    json run = call_json("RunPackage", {"org.test.Editor"});
    EXPECT_EQ(run["success"], false);
    EXPECT_EQ(run["error"], "Transaction failed: 'org.test.Editor' is not installed");

    HttpTestServer server;
    QFile ref(dir_ + "/org.test.Editor.flatpakref");
    ASSERT_TRUE(ref.open(QIODevice::ReadOnly));
    HttpResponse absent_app;
    absent_app.body = ref.readAll()
                          .replace("SuggestRemoteName=vorel-test-ref", "SuggestRemoteName=fresh")
                          .replace("Name=org.test.Editor", "Name=org.test.Absent");
    server.route("/absent.flatpakref", absent_app);
    // An error page and a reference to an application its repository lacks fail, install
    // nothing and leave the remotes as they were.
    for (const char* path : {"/missing.flatpakref", "/absent.flatpakref"}) {
        const std::string end = describe(transaction("InstallFlatpakref", server.url(path))).back();
        EXPECT_EQ(end.rfind("Finished false Transaction failed: ", 0), 0u) << path << ": " << end;
    }
    EXPECT_EQ(flatpak_user_apps(), "");
    EXPECT_EQ(flatpak_ok({"--user", "remotes", "--columns=name"}).trimmed(), "test");
}

// A reference without a key to the address of a remote the user has installs from that remote,
// as flatpak installs it.
TEST_F(FlatpakDaemonTest, UnsignedReferenceToAKnownAddressInstallsFromThatRemote) {
    start_on_fixture({"--flatpakref", "org.test.Editor"});
    HttpTestServer server;
    QFile ref(dir_ + "/org.test.Editor.flatpakref");
    ASSERT_TRUE(ref.open(QIODevice::ReadOnly));
    HttpResponse body;
    body.body = ref.readAll();
    server.route("/editor.flatpakref", body);
    EXPECT_EQ(describe(transaction("InstallFlatpakref", server.url("/editor.flatpakref"))).back(),
              "Finished true Installation successful");
    EXPECT_TRUE(flatpak_user_apps().contains("org.test.Editor\t1.0\ttest"))
        << flatpak_user_apps().toStdString();
    EXPECT_EQ(flatpak_ok({"--user", "remotes", "--columns=name"}).trimmed(), "test");
}

TEST_F(FlatpakDaemonTest, SignedReferenceInstalls) {
    // No other remote of that address: libflatpak would pick it for the reference.
    dir_ = build_fixture(env_, {"--gpg", "--flatpakref", "org.test.Editor"});
    start_real();
    HttpTestServer server;
    QFile ref(dir_ + "/org.test.Editor.flatpakref");
    ASSERT_TRUE(ref.open(QIODevice::ReadOnly));
    HttpResponse body;
    body.body = ref.readAll();
    server.route("/editor.flatpakref", body);
    EXPECT_EQ(describe(transaction("InstallFlatpakref", server.url("/editor.flatpakref"))).back(),
              "Finished true Installation successful");
    EXPECT_TRUE(flatpak_user_apps().contains("org.test.Editor\t1.0\tvorel-test-ref"));
}

TEST_F(FlatpakDaemonTest, ProgressArrivesFromAnHttpRemote) {
    HttpTestServer server;
    dir_ = build_fixture(env_, {"--large", "6"});
    server.serve_directory("/repo", dir_ + "/repo", 2 * 1024 * 1024);
    add_remote("test", server.url("/repo"));
    start_real();
    auto events = transaction("InstallPackage", "org.test.Large");
    EXPECT_EQ(describe(events).back(), "Finished true Installation successful");
    const auto values = percentages(events);
    EXPECT_TRUE(std::any_of(values.begin(), values.end(), [](unsigned v) {
        return v > 0 && v < 100;
    })) << ::testing::PrintToString(values);
    EXPECT_EQ(values.back(), 100u);
}

// Cancelling stops the libflatpak transaction itself: the app is not installed afterwards.
TEST_F(FlatpakDaemonTest, CancelledInstallLeavesNothingInstalled) {
    HttpTestServer server;
    dir_ = build_fixture(env_, {"--large", "6"});
    server.serve_directory("/repo", dir_ + "/repo", 512 * 1024);
    add_remote("test", server.url("/repo"));
    start_real();
    const QString id = client_->call_text("InstallPackage", {"org.test.Large"});
    ASSERT_TRUE(
        client_->wait_until([&] { return !percentages(client_->signals_for(id)).empty(); }, 60000));
    EXPECT_EQ(client_->call_text("CancelTransaction", {id}), "true");
    ASSERT_TRUE(client_->wait_finished(id, 2, 20000));
    for (const auto& line : describe(client_->signals_for(id)))
        if (line.rfind("Finished", 0) == 0) {
            EXPECT_EQ(line, "Finished false Cancelled");
        }
    // Long enough for a transaction that went on to finish the throttled download.
    spin_until([] { return false; }, 15000);
    EXPECT_FALSE(flatpak_user_apps().contains("org.test.Large"));
    EXPECT_FALSE(run("flatpak", {"--user", "info", "org.test.Large"}).ok());
    EXPECT_EQ(call_json("GetTransaction", {id})["status"], (json{{"Failed", "Cancelled"}}));
}

}  // namespace
}  // namespace vorel::test
