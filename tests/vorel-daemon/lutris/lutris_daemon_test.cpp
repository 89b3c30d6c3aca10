// The real daemon with the real Lutris source over a private bus: the catalogue from a loopback
// server, the client's database in a throw-away home, recording stand-ins for `lutris`, `which`
// and `flatpak`.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <nlohmann/json.hpp>

#include "tests/support/http_test_server.h"
#include "tests/vorel-daemon/daemon_test.h"
#include "tests/vorel-daemon/lutris/lutris_fixture.h"

namespace vorel::test {
namespace {

using nlohmann::json;

const QString kConfigDb = "/.config/lutris/pga.db";

class LutrisDaemonTest : public DaemonTest {
protected:
    LutrisDaemonTest() : stand_ins_(env_.root()) {}

    void serve_catalogue() {
        serve_list(server_, "# games\nquake\ndoom:doom-gog\n");
        serve_game(server_, {"quake", game_record("Quake", "Fast", "https://lutris.test/q.png"),
                             screenshot_page({"//cdn.test/q1.jpg", "https://cdn.test/q2.jpg"})});
        serve_game(server_, {"doom", game_record("Doom", "Demons", ""), ""});
    }
    // `catalogue` false: the test has served the services' answers itself.
    void start_daemon(bool catalogue = true) {
        if (catalogue)
            serve_catalogue();
        DaemonProcess::Options options;
        options.extra_env.insert("PATH", stand_ins_.bin());
        options.extra_env.insert("HOME", env_.home());
        options.extra_env.insert("VOREL_LUTRIS_URL", server_.base_url());
        options.extra_env.insert("VOREL_LUTRIS_LIST_URL", server_.base_url());
        start(std::move(options));
    }
    json call_json(const QString& member, const QVariantList& args = {}) {
        return json::parse(client_->call_text(member, args).toStdString());
    }
    // Starts an operation, waits for its end and returns its closing message.
    QString finish(const QString& member, const QString& argument) {
        const QString id = client_->call_text(member, {argument});
        EXPECT_TRUE(client_->wait_finished(id, 1, 60000)) << member.toStdString();
        auto events = client_->signals_for(id);
        return events.empty() ? QString()
                              : events.back().args.value(1).toString() + ' ' +
                                    events.back().args.value(2).toString();
    }
    QStringList client_calls() {
        QStringList out;
        for (const QString& call : stand_ins_.calls())
            if (!call.startsWith("flatpak update"))  // the daemon's own start-up refresh
                out << call;
        return out;
    }

    LutrisStandIns stand_ins_;
    HttpTestServer server_;
};

TEST_F(LutrisDaemonTest, GamesAreListedInstalledRunAndRemovedOverTheBus) {
    const QString folder = env_.home() + "/Games/doom";
    QDir().mkpath(folder + "/drive_c");
    make_pga_db(env_.home() + kConfigDb,
                {{"doom-gog", 1, folder.toStdString()}, {"other", 1, "/elsewhere"}});
    start_daemon();

    EXPECT_EQ(
        client_->call_text("Search", {"quake"}).toStdString(),
        R"([{"id":"lutris:quake","name":"Quake","version":"","description":"Fast",)"
        R"("provider":"Lutris","installed":false,"icon_url":"https://lutris.test/q.png",)"
        R"("remote":null,"screenshots":["https://cdn.test/q1.jpg","https://cdn.test/q2.jpg"]}])");
    json installed = call_json("ListInstalled");
    ASSERT_EQ(installed.size(), 1u) << installed.dump();
    EXPECT_EQ(installed[0]["id"], "lutris:doom-gog");
    EXPECT_EQ(installed[0]["installed"], true);
    EXPECT_EQ(installed[0]["icon_url"], "https://lutris.test/cover.jpg");
    EXPECT_EQ(call_json("GetAppInfo", {"lutris:doom-gog"})["name"], "Doom");
    // Everything above came from one build of the catalogue.
    EXPECT_EQ(server_.count("/lutris.txt"), 1);

    EXPECT_EQ(finish("InstallPackage", "lutris:quake"), "true Installation successful");
    EXPECT_EQ(client_calls(), (QStringList{"which lutris", "lutris lutris:quake"}));
    EXPECT_TRUE(daemon_->output().contains(
        "Game installation initiated via Lutris. State will be updated in Lutris database."));
    // A client that fails is only warned about.
    stand_ins_.set("lutris", 1, "no installer for doom");
    EXPECT_EQ(finish("InstallPackage", "lutris:doom-gog"), "true Installation successful");
    EXPECT_TRUE(
        daemon_->output().contains("WARN vorel_daemon::providers::lutris: lutris install exited "
                                   "non-zero: no installer for doom"));
    stand_ins_.set("lutris", 0);

    EXPECT_EQ(client_->call_text("RunPackage", {"lutris:doom-gog"}), R"({"success":true})");
    EXPECT_EQ(client_calls().size(), 5);
    EXPECT_EQ(client_calls().last(), "lutris lutris:doom-gog");
    EXPECT_EQ(call_json("RunPackage", {"lutris:quake"})["error"],
              "Package not found: lutris:quake is not installed");

    EXPECT_EQ(finish("RemovePackage", "lutris:doom-gog"), "true Removal successful");
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(pga_rows(env_.home() + kConfigDb), (QStringList{"other|1|/elsewhere"}));
    EXPECT_EQ(client_->call_text("ListInstalled"), "[]");
    EXPECT_TRUE(daemon_->output().contains("Removing game files: " + folder));
}

// The services in trouble when the daemon fills its catalogue: the list server's error page,
// then the web service's rate limit on the installed game's record. Neither is taken for an
// answer: no game is asked for by a line of the page, and the installed game is listed as soon
// as the services answer again, not an hour later.
TEST_F(LutrisDaemonTest, ServiceErrorsDoNotHideInstalledGamesOverTheBus) {
    make_pga_db(env_.home() + kConfigDb, {{"doom-gog", 1, "/games/doom"}});
    server_.route("/lutris.txt", error_page(503));
    start_daemon(false);
    EXPECT_EQ(client_->call_text("ListInstalled"), "[]");
    EXPECT_EQ(client_->call_text("GetAppInfo", {"lutris:doom-gog"}), "null");
    EXPECT_TRUE(daemon_->wait_for_output(
        "GetAppInfo failed: Provider error: Whitelist fetch: the server answered 503 Service "
        "Unavailable"));
    for (const auto& request : server_.requests())
        EXPECT_EQ(request.target, "/lutris.txt");

    serve_catalogue();
    server_.route("/api/games/doom", throttled(120));
    EXPECT_EQ(client_->call_text("ListInstalled"), "[]");
    EXPECT_TRUE(daemon_->wait_for_output(
        "Failed to fetch game info for doom: Provider error: Games API 429 Too Many Requests for "
        "doom"));

    serve_catalogue();
    json installed = call_json("ListInstalled");
    ASSERT_EQ(installed.size(), 1u) << installed.dump();
    EXPECT_EQ(installed[0]["id"], "lutris:doom-gog");
    EXPECT_EQ(installed[0]["name"], "Doom");
    EXPECT_EQ(call_json("GetAppInfo", {"lutris:doom-gog"})["installed"], true);
}

TEST_F(LutrisDaemonTest, DangerousFolderIsRefusedOverTheBus) {
    make_pga_db(env_.home() + kConfigDb, {{"quake", 1, env_.home().toStdString()}});
    QDir().mkpath(env_.home() + "/Documents");
    start_daemon();
    EXPECT_EQ(finish("RemovePackage", "lutris:quake"),
              "false Provider error: Refusing to remove game directory " + env_.home() +
                  ": it is the home folder");
    EXPECT_TRUE(QFileInfo::exists(env_.home() + "/Documents"));
    EXPECT_EQ(pga_rows(env_.home() + kConfigDb).size(), 1);
}

// A library folder that holds another installed game: refused, naming that game.
TEST_F(LutrisDaemonTest, AFolderHoldingAnotherGameIsRefusedOverTheBus) {
    const QString games = env_.home() + "/Games";
    QDir().mkpath(games + "/quake/drive_c");
    make_pga_db(env_.home() + kConfigDb, {{"doom-gog", 1, games.toStdString()},
                                          {"quake", 1, (games + "/quake").toStdString()}});
    start_daemon();
    EXPECT_EQ(finish("RemovePackage", "lutris:doom-gog"),
              "false Provider error: Refusing to remove game directory " + games +
                  ": it holds the folder of the installed game quake");
    EXPECT_TRUE(QFileInfo::exists(games + "/quake/drive_c"));
    EXPECT_EQ(pga_rows(env_.home() + kConfigDb).size(), 2);
    EXPECT_FALSE(daemon_->output().contains("Removing game files"));
}

// The home folder's path, a NUL, then more text: the system would read only the home folder.
TEST_F(LutrisDaemonTest, FolderTextWithANulIsRefusedOverTheBus) {
    const std::string folder =
        env_.home().toStdString() + "/" + std::string(1, '\0') + "Games/doom";
    make_pga_db(env_.home() + kConfigDb, {{"doom-gog", 1, folder}});
    QDir().mkpath(env_.home() + "/Documents");
    start_daemon();
    EXPECT_EQ(finish("RemovePackage", "lutris:doom-gog"),
              "false Provider error: Refusing to remove game directory " + env_.home() +
                  "/ Games/doom: it holds a control character");
    EXPECT_TRUE(QFileInfo::exists(env_.home() + "/Documents"));
    EXPECT_EQ(pga_rows(env_.home() + kConfigDb).size(), 1);
    EXPECT_FALSE(daemon_->output().contains("Removing game files"));
}

// Cancelled while the client is being installed from Flathub: the transaction ends as
// cancelled at once, the client install runs on, and the game's install is never handed to it.
TEST_F(LutrisDaemonTest, CancelledInstallNeverReachesTheClient) {
    stand_ins_.set("lutris", 0, {}, false);
    start_daemon();
    stand_ins_.close_gate("flatpak");
    const QString id = client_->call_text("InstallPackage", {"lutris:quake"});
    ASSERT_TRUE(client_->wait_until([&] {
        return client_calls().contains(
            "flatpak install -y --noninteractive flathub net.lutris.Lutris");
    }));
    EXPECT_EQ(client_->call("CancelTransaction", {id}).arguments().value(0).toBool(), true);
    ASSERT_TRUE(client_->wait_finished(id));
    EXPECT_EQ(client_->signals_for(id).back().args.value(2).toString(), "Cancelled");
    stand_ins_.open_gate("flatpak");
    // The operation goes on to its next step and stops there: no `flatpak run`, no `lutris`.
    ASSERT_TRUE(daemon_->wait_for_output(
        "Install of quake cancelled before the Lutris client was started"));
    const QString status = call_json("GetTransaction", {id}).dump().c_str();
    EXPECT_TRUE(status.contains("Cancelled")) << status.toStdString();
    EXPECT_EQ(client_calls(),
              (QStringList{"which lutris",
                           "flatpak install -y --noninteractive flathub net.lutris.Lutris"}));
}

}  // namespace
}  // namespace vorel::test
