// The real daemon process with the real Flatpak source, on the fixture repository in a
// throw-away home and system installation, over a private bus; the `flatpak` command checks the
// outcome as an independent peer.
#include <QFile>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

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
    // The fixture's reference to org.test.Editor on `server`, as `path`; `edit` may change it
    // first. Its address.
    QString serve_editor_ref(HttpTestServer& server, const QString& path,
                             const std::function<QByteArray(QByteArray)>& edit = {}) {
        QFile ref(dir_ + "/org.test.Editor.flatpakref");
        EXPECT_TRUE(ref.open(QIODevice::ReadOnly)) << ref.fileName().toStdString();
        HttpResponse body;
        body.body = edit ? edit(ref.readAll()) : ref.readAll();
        server.route(path, body);
        return server.url(path);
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
    serve_editor_ref(server, "/absent.flatpakref", [](QByteArray ref) {
        return ref.replace("SuggestRemoteName=vorel-test-ref", "SuggestRemoteName=fresh")
            .replace("Name=org.test.Editor", "Name=org.test.Absent");
    });
    // An error page and a reference to an application its repository lacks fail, install
    // nothing and leave the remotes as they were.
    for (const char* path : {"/missing.flatpakref", "/absent.flatpakref"}) {
        const std::string end = describe(transaction("InstallFlatpakref", server.url(path))).back();
        EXPECT_EQ(end.rfind("Finished false Transaction failed: ", 0), 0u) << path << ": " << end;
    }
    EXPECT_EQ(flatpak_user_apps(), "");
    EXPECT_EQ(flatpak_ok({"--user", "remotes", "--columns=name"}).trimmed(), "test");
}

// References from servers that never finish (one that trickles for ever, one whose header never
// ends, one that never answers) end by themselves with a clear error, many at once, and hold no
// connection afterwards.
TEST_F(FlatpakDaemonTest, ReferencesFromServersThatNeverFinishEnd) {
    QProcessEnvironment extra;
    extra.insert("VOREL_HTTP_TIMEOUT", "2");
    start_real(extra);
    HttpTestServer server;
    HttpResponse trickle;
    trickle.body = "[Flatpak Ref]\nName=org.test.Editor\n";
    trickle.trickle_ms = 100;
    trickle.without_length = true;
    server.route("/trickle.flatpakref", trickle);
    HttpResponse flood;
    flood.flood = HttpResponse::Flood::OneHeader;
    server.route("/flood.flatpakref", flood);
    HttpResponse silent;
    silent.held = true;
    server.route("/silent.flatpakref", silent);
    const struct {
        const char* path;
        const char* end;
    } cases[] = {
        {"/trickle.flatpakref",
         "Finished false Provider error: Flatpak reference download took too long: no complete "
         "answer within 2 s"},
        {"/flood.flatpakref",
         "Finished false Provider error: the answer's header is larger than 64 KiB"},
        {"/silent.flatpakref",
         "Finished false Provider error: Flatpak reference download took too long: no complete "
         "answer within 2 s"},
    };
    std::vector<std::pair<QString, const char*>> started;
    for (int round = 0; round < 4; ++round) {
        for (const auto& c : cases)
            started.emplace_back(client_->call_text("InstallFlatpakref", {server.url(c.path)}),
                                 c.end);
    }
    for (const auto& [id, end] : started) {
        ASSERT_TRUE(client_->wait_finished(id, 1, 60000)) << end;
        EXPECT_EQ(describe(client_->signals_for(id)).back(), end);
    }
    EXPECT_TRUE(client_->wait_until([&] { return server.open_connections() == 0; }))
        << server.open_connections();
    EXPECT_EQ(flatpak_ok({"--user", "remotes", "--columns=name"}).trimmed(), "");
}

// A reference without a key to the address of a remote the user has installs from that remote,
// as flatpak installs it.
TEST_F(FlatpakDaemonTest, UnsignedReferenceToAKnownAddressInstallsFromThatRemote) {
    start_on_fixture({"--flatpakref", "org.test.Editor"});
    HttpTestServer server;
    const QString url = serve_editor_ref(server, "/editor.flatpakref");
    EXPECT_EQ(describe(transaction("InstallFlatpakref", url)).back(),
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
    const QString url = serve_editor_ref(server, "/editor.flatpakref");
    EXPECT_EQ(describe(transaction("InstallFlatpakref", url)).back(),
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

// The ids of a package list, in order.
std::vector<std::string> ids_of(const json& list) {
    std::vector<std::string> out;
    for (const auto& p : list)
        out.push_back(p["id"]);
    return out;
}

// Id and version of each application of one installation ("--user" or "--system"), as `flatpak`
// lists them.
std::map<std::string, std::string> apps_of(const char* installation) {
    std::map<std::string, std::string> out;
    const QString listed =
        flatpak_ok({installation, "list", "--app", "--columns=application,version"});
    for (const QString& line : listed.split('\n', Qt::SkipEmptyParts))
        out[line.section('\t', 0, 0).toStdString()] = line.section('\t', 1, 1).toStdString();
    return out;
}

// The version of `app` in `apps`; empty when it is not there.
std::string version_in(const std::map<std::string, std::string>& apps, const std::string& app) {
    const auto found = apps.find(app);
    return found == apps.end() ? std::string() : found->second;
}

// Several changes to one installation asked for at once: they take turns, and each ends as the
// installation calls for. A removal reports 10 when it begins, so no removal may begin while
// another one runs.
TEST_F(FlatpakDaemonTest, ChangesToOneInstallationTakeTurns) {
    dir_ = build_fixture(env_, {"--demo"});
    add_remote("demo", "file://" + dir_ + "/repo");
    flatpak_ok({"--user", "install", "-y", "--noninteractive", "demo", "org.demo.Notes",
                "org.demo.Paint", "org.demo.Music", "org.demo.Video", "org.demo.Chess",
                "org.demo.Puzzle"});
    ASSERT_TRUE(
        make_flatpak_repo(dir_, {"--update", "org.demo.Video", "--update", "org.demo.Chess"}).ok());
    start_real();
    const struct {
        const char* member;
        const char* app;
        const char* end;
        const char* version_after;  // empty: not installed afterwards
    } cases[] = {
        {"RemovePackage", "org.demo.Notes", "Finished true Removal successful", ""},
        {"RemovePackage", "org.demo.Paint", "Finished true Removal successful", ""},
        {"UpdatePackage", "org.demo.Video", "Finished true Update successful", "2.0"},
        {"InstallPackage", "org.demo.Code", "Finished true Installation successful", "1.0"},
        {"RemovePackage", "org.demo.Music", "Finished true Removal successful", ""},
        {"UpdatePackage", "org.demo.Chess", "Finished true Update successful", "2.0"},
        {"InstallPackage", "org.demo.Terminal", "Finished true Installation successful", "1.0"},
        {"RemovePackage", "org.demo.Puzzle", "Finished true Removal successful", ""},
        {"InstallPackage", "org.demo.Mail", "Finished true Installation successful", "1.0"},
        {"RemovePackage", "org.demo.Atlas",
         "Finished false Transaction failed: 'org.demo.Atlas' is not installed", ""},
        {"UpdatePackage", "org.demo.Photos",
         "Finished false Transaction failed: 'org.demo.Photos' is not installed", ""},
    };
    std::vector<QString> ids;
    for (const auto& c : cases)
        ids.push_back(client_->call_text(c.member, {c.app}));
    for (const QString& id : ids)
        ASSERT_TRUE(client_->wait_finished(id, 1, 300000)) << id.toStdString();

    const auto installed = apps_of("--user");
    for (size_t i = 0; i < ids.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(std::string(c.member) + " " + c.app);
        EXPECT_EQ(describe(client_->signals_for(ids[i])).back(), c.end);
        EXPECT_EQ(version_in(installed, c.app), c.version_after);
    }
    std::set<std::string> listed;
    for (const auto& id : ids_of(call_json("ListInstalled")))
        listed.insert(id);
    std::set<std::string> truth;
    for (const auto& entry : installed)
        truth.insert(entry.first);
    EXPECT_EQ(listed, truth);

    // Removals between their 10 and their end, in the order the signals came.
    std::set<QString> removals;
    for (size_t i = 0; i < ids.size(); ++i)
        if (std::string(cases[i].member) == "RemovePackage")
            removals.insert(ids[i]);
    std::set<QString> running;
    for (const auto& e : client_->events()) {
        const QString id = e.args.value(0).toString();
        if (e.kind != "signal" || !removals.count(id))
            continue;
        if (e.member == "TransactionProgress" && e.args.value(1).value<uchar>() == 10) {
            EXPECT_TRUE(running.empty())
                << id.toStdString() << " began while " << running.begin()->toStdString() << " ran";
            running.insert(id);
        } else if (e.member == "TransactionFinished") {
            running.erase(id);
        }
    }
}

// A change cancelled while it waits for its turn ends at once as cancelled and never happens:
// the install holding the turn is still running when they have ended, and a removal asked for
// after them, which runs only once everything before it in line has had its turn, finds the
// installation as it was.
TEST_F(FlatpakDaemonTest, CancelledWhileWaitingForItsTurnNeverHappens) {
    HttpTestServer server;
    dir_ = build_fixture(env_, {"--large", "6"});
    add_remote("test", "file://" + dir_ + "/repo");
    flatpak_ok({"--user", "install", "-y", "--noninteractive", "test", "org.test.Editor",
                "org.test.Player"});
    ASSERT_TRUE(make_flatpak_repo(dir_, {"--update", "org.test.Player"}).ok());
    // The large app comes over slow HTTP, so it holds the user installation's turn for a while.
    server.serve_directory("/repo", dir_ + "/repo", 256 * 1024);
    flatpak_ok({"--user", "remote-modify", "--url=" + server.url("/repo"), "test"});
    start_real();
    const QString large = client_->call_text("InstallPackage", {"org.test.Large"});
    ASSERT_TRUE(client_->wait_until(
        [&] { return !percentages(client_->signals_for(large)).empty(); }, 120000));

    const struct {
        const char* member;
        const char* app;
    } cases[] = {
        {"InstallPackage", "org.test.Hello"},
        {"RemovePackage", "org.test.Editor"},
        {"UpdatePackage", "org.test.Player"},
    };
    std::vector<QString> ids;
    for (const auto& c : cases) {
        ids.push_back(client_->call_text(c.member, {c.app}));
        EXPECT_EQ(client_->call_text("CancelTransaction", {ids.back()}), "true") << c.app;
    }
    const QString after = client_->call_text("RemovePackage", {"org.test.Failing"});
    for (size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(std::string(cases[i].member) + " " + cases[i].app);
        // The cancel's own end and the task's.
        ASSERT_TRUE(client_->wait_finished(ids[i], 2, 60000));
        EXPECT_EQ(describe(client_->signals_for(ids[i])),
                  (Seq{std::string("Started ") + cases[i].app, "Finished false Cancelled",
                       "Finished false Cancelled"}));
        EXPECT_EQ(call_json("GetTransaction", {ids[i]})["status"], (json{{"Failed", "Cancelled"}}));
    }
    EXPECT_NE(describe(client_->signals_for(large)).back().rfind("Finished", 0), 0u)
        << "the install holding the turn ended before the cancelled changes";

    ASSERT_TRUE(client_->wait_finished(large, 1, 300000));
    ASSERT_TRUE(client_->wait_finished(after, 1, 300000));
    EXPECT_EQ(describe(client_->signals_for(large)).back(),
              "Finished true Installation successful");
    EXPECT_EQ(describe(client_->signals_for(after)).back(),
              "Finished false Transaction failed: 'org.test.Failing' is not installed");
    const auto installed = apps_of("--user");
    EXPECT_EQ(version_in(installed, "org.test.Hello"), "");
    EXPECT_EQ(version_in(installed, "org.test.Editor"), "1.0");
    EXPECT_EQ(version_in(installed, "org.test.Player"), "1.0");
}

// A change asked for while an install of the same application still runs is judged when its
// turn comes, as the flatpak command run in that order judges it: the application it finds is
// the one the install brought.
TEST_F(FlatpakDaemonTest, AChangeAskedDuringAnInstallIsJudgedAtItsTurn) {
    HttpTestServer server;
    dir_ = build_fixture(env_, {"--large", "6", "--flatpakref", "org.test.Editor"});
    // The large app comes over slow HTTP, so its install is surely still running when the second
    // change is asked for.
    server.serve_directory("/repo", dir_ + "/repo", 2 * 1024 * 1024);
    add_remote("test", server.url("/repo"));
    const QString reference = serve_editor_ref(server, "/editor.flatpakref", [&](QByteArray ref) {
        return ref.replace("Url=file://" + QFile::encodeName(dir_) + "/repo",
                           "Url=" + server.url("/repo").toUtf8());
    });
    start_real();
    const struct {
        const char* first;
        QString first_argument;
        const char* then;
        const char* app;
        const char* end;      // how the second change ends
        const char* version;  // the app's version afterwards, empty when not installed
    } cases[] = {
        {"InstallPackage", "org.test.Large", "RemovePackage", "org.test.Large",
         "Finished true Removal successful", ""},
        {"InstallPackage", "org.test.Large", "UpdatePackage", "org.test.Large",
         "Finished true Update successful", "1.0"},
        {"InstallFlatpakref", reference, "RemovePackage", "org.test.Editor",
         "Finished true Removal successful", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.then + " " + c.app);
        const QString first = client_->call_text(c.first, {c.first_argument});
        ASSERT_FALSE(first.isEmpty());
        const QString second = client_->call_text(c.then, {c.app});
        ASSERT_TRUE(client_->wait_finished(first, 1, 300000));
        ASSERT_TRUE(client_->wait_finished(second, 1, 300000));
        EXPECT_EQ(describe(client_->signals_for(first)).back(),
                  "Finished true Installation successful");
        EXPECT_EQ(describe(client_->signals_for(second)).back(), c.end);
        EXPECT_EQ(version_in(apps_of("--user"), c.app), c.version);
    }
}

// A read-only bind mount of one folder for the life of the object (needs root, as in CI).
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& path) : path_(path) {
        mounted_ = run("mount", {"--bind", path, path}).ok();
        if (mounted_)
            read_only_ = run("mount", {"-o", "remount,bind,ro", path}).ok();
    }
    ~ReadOnlyFolder() {
        if (mounted_)
            run("umount", {path_});
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
    bool read_only() const { return read_only_; }

private:
    QString path_;
    bool mounted_ = false;
    bool read_only_ = false;
};

// org.test.Hello installed per user and system-wide from the same remote, both at 1.0, with a 2.0
// published.
class FlatpakBothInstallationsTest : public FlatpakDaemonTest {
protected:
    void SetUp() override {
        dir_ = build_fixture(env_);
        for (const bool system : {false, true}) {
            add_remote("test", "file://" + dir_ + "/repo", system);
            flatpak_ok({system ? "--system" : "--user", "install", "-y", "--noninteractive", "test",
                        "org.test.Hello"});
        }
        ASSERT_TRUE(make_flatpak_repo(dir_, {"--update", "org.test.Hello"}).ok());
    }
};

TEST_F(FlatpakBothInstallationsTest, ListsShowTheAppOnce) {
    start_real();
    for (const char* member : {"ListInstalled", "ListUpdates"}) {
        const json list = call_json(member);
        EXPECT_EQ(ids_of(list), (std::vector<std::string>{"org.test.Hello"})) << member;
    }
}

// An update or removal of an app installed in both installations.
struct BothCase {
    const char* name;
    const char* member;
    bool system_read_only;  // the system installation's app folder cannot be changed
    const char* end;        // how the last signal's description begins
    const char* user_after;
    const char* system_after;
};

void PrintTo(const BothCase& c, std::ostream* out) {
    *out << c.name;
}

class FlatpakBothInstallationsChangeTest : public FlatpakBothInstallationsTest,
                                           public ::testing::WithParamInterface<BothCase> {};

// Every copy is changed, or the change fails naming the installation that keeps one; the lists
// then show what is left.
TEST_P(FlatpakBothInstallationsChangeTest, ChangesEveryCopy) {
    const BothCase& c = GetParam();
    std::unique_ptr<ReadOnlyFolder> frozen;
    if (c.system_read_only) {
        frozen = std::make_unique<ReadOnlyFolder>(env_.flatpak_system_dir() + "/app");
        if (!frozen->read_only())
            GTEST_SKIP() << "no read-only bind mount here (needs root)";
    }
    start_real();
    const std::string end = describe(transaction(c.member, "org.test.Hello")).back();
    EXPECT_EQ(end.rfind(c.end, 0), 0u) << end;
    EXPECT_EQ(version_in(apps_of("--user"), "org.test.Hello"), c.user_after);
    EXPECT_EQ(version_in(apps_of("--system"), "org.test.Hello"), c.system_after);

    const bool kept = *c.user_after || *c.system_after;
    const bool outdated =
        std::string(c.user_after) == "1.0" || std::string(c.system_after) == "1.0";
    EXPECT_EQ(ids_of(call_json("ListInstalled")),
              kept ? std::vector<std::string>{"org.test.Hello"} : std::vector<std::string>{});
    EXPECT_EQ(ids_of(call_json("ListUpdates")),
              outdated ? std::vector<std::string>{"org.test.Hello"} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlatpakBothInstallationsChangeTest,
    ::testing::Values(
        BothCase{"Update", "UpdatePackage", false, "Finished true Update successful", "2.0", "2.0"},
        BothCase{"Remove", "RemovePackage", false, "Finished true Removal successful", "", ""},
        BothCase{"UpdateKeptSystemWide", "UpdatePackage", true,
                 "Finished false Transaction failed: 'org.test.Hello' was not updated "
                 "system-wide: ",
                 "2.0", "1.0"},
        BothCase{"RemoveKeptSystemWide", "RemovePackage", true,
                 "Finished false Transaction failed: 'org.test.Hello' stays installed "
                 "system-wide: ",
                 "", "1.0"}),
    [](const ::testing::TestParamInfo<BothCase>& info) { return std::string(info.param.name); });

// org.test.Hello installed per user on two branches: "stable" (current) from the remote "test"
// and "beta" beside it from the remote "test-beta", both at 1.0, with a 2.0 published on beta.
class FlatpakTwoBranchesTest : public FlatpakDaemonTest {
protected:
    void SetUp() override {
        dir_ = build_fixture(env_);
        beta_ = build_fixture(env_, {"--branch", "beta"}, "beta");
        add_remote("test", "file://" + dir_ + "/repo");
        add_remote("test-beta", "file://" + beta_ + "/repo");
        flatpak_ok({"--user", "install", "-y", "--noninteractive", "test", "org.test.Hello"});
        flatpak_ok(
            {"--user", "install", "-y", "--noninteractive", "test-beta", "org.test.Hello//beta"});
        flatpak_ok({"--user", "make-current", "org.test.Hello", "stable"});
        ASSERT_TRUE(make_flatpak_repo(beta_, {"--update", "org.test.Hello"}).ok());
    }
    // Branch and version of each installed branch of org.test.Hello, as `flatpak` lists them.
    static std::map<std::string, std::string> hello_branches() {
        std::map<std::string, std::string> out;
        const QString listed =
            flatpak_ok({"--user", "list", "--app", "--columns=application,branch,version"});
        for (const QString& line : listed.split('\n', Qt::SkipEmptyParts))
            if (line.section('\t', 0, 0) == "org.test.Hello")
                out[line.section('\t', 1, 1).toStdString()] =
                    line.section('\t', 2, 2).toStdString();
        return out;
    }
    QString beta_;
};

// An update or removal of an app installed on two branches.
struct BranchCase {
    const char* name;
    const char* member;
    bool beta_read_only;                       // the beta branch's folder cannot be changed
    const char* end;                           // how the last signal's description begins
    std::map<std::string, std::string> after;  // branch → version; "*" any version or none
};

void PrintTo(const BranchCase& c, std::ostream* out) {
    *out << c.name;
}

class FlatpakTwoBranchesChangeTest : public FlatpakTwoBranchesTest,
                                     public ::testing::WithParamInterface<BranchCase> {};

// The update applies the update the list shows for the beta branch; the removal removes both
// branches, or fails naming the one it keeps. The lists then show what is left.
TEST_P(FlatpakTwoBranchesChangeTest, ChangesEveryBranch) {
    const BranchCase& c = GetParam();
    start_real();
    EXPECT_EQ(ids_of(call_json("ListUpdates")), std::vector<std::string>{"org.test.Hello"});
    std::unique_ptr<ReadOnlyFolder> frozen;
    if (c.beta_read_only) {
        frozen =
            std::make_unique<ReadOnlyFolder>(env_.flatpak_user_dir() + "/app/org.test.Hello/" +
                                             flatpak_ok({"--default-arch"}).trimmed() + "/beta");
        if (!frozen->read_only())
            GTEST_SKIP() << "no read-only bind mount here (needs root)";
    }
    const std::string end = describe(transaction(c.member, "org.test.Hello")).back();
    EXPECT_EQ(end.rfind(c.end, 0), 0u) << end;
    if (c.beta_read_only) {
        EXPECT_NE(end.find("'beta'"), std::string::npos) << end;
    }
    auto branches = hello_branches();
    for (const auto& [branch, version] : c.after) {
        if (version == "*")
            branches.erase(branch);
    }
    std::map<std::string, std::string> expected;
    for (const auto& [branch, version] : c.after)
        if (version != "*")
            expected[branch] = version;
    EXPECT_EQ(branches, expected);

    const auto left = hello_branches();
    const bool kept = !left.empty();
    const bool outdated = left.count("beta") && left.at("beta") == "1.0";
    EXPECT_EQ(ids_of(call_json("ListInstalled")),
              kept ? std::vector<std::string>{"org.test.Hello"} : std::vector<std::string>{});
    EXPECT_EQ(ids_of(call_json("ListUpdates")),
              outdated ? std::vector<std::string>{"org.test.Hello"} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlatpakTwoBranchesChangeTest,
    ::testing::Values(
        BranchCase{"Update",
                   "UpdatePackage",
                   false,
                   "Finished true Update successful",
                   {{"stable", "1.0"}, {"beta", "2.0"}}},
        BranchCase{"Remove", "RemovePackage", false, "Finished true Removal successful", {}},
        BranchCase{"RemoveKeepsBeta",
                   "RemovePackage",
                   true,
                   "Finished false Transaction failed: 'org.test.Hello' stays installed on branch",
                   {{"stable", "*"}, {"beta", "1.0"}}}),
    [](const ::testing::TestParamInfo<BranchCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorel::test
