// The real daemon with the real Lutris source over a private bus: the catalogue from a loopback
// server, the client's database in a throw-away home, recording stand-ins for `lutris`, `which`
// and `flatpak`.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <map>
#include <optional>

#include <unistd.h>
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

void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// One folder under two names (a bind mount, another letter case on a FAT disk), the other
// client's database, the row acted on, a mount inside the game folder: a removal deletes only
// what is provably the game's own, and otherwise refuses, naming why, with nothing changed.
TEST_F(LutrisDaemonTest, OnlyWhatIsProvablyTheGamesOwnIsRemoved) {
    if (!private_mounts())
        GTEST_SKIP() << "no private mount namespace here (mounting needs root)";
    const QString h = env_.home();
    const QString flatpak_db = h + "/.var/app/net.lutris.Lutris/data/lutris/pga.db";
    {
        QDir().mkpath(env_.config_home());
        QFile dirs(env_.config_home() + "/user-dirs.dirs");
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write(
            "XDG_MUSIC_DIR=\"$HOME/Musik\"\nXDG_VIDEOS_DIR=\"$HOME/Disk/Videos\"\n"
            "XDG_TEMPLATES_DIR=\"$HOME/Vorlagen\"\nXDG_PUBLICSHARE_DIR=\"$HOME/Shared\"\n");
    }
    // Every file that must stay.
    const QStringList kept_files = {"/data/Games/quake/keep",
                                    "/data/Lib/doom/keep",
                                    "/data/Mods/mod/save/keep",
                                    "/storage/docs/keep",
                                    "/archive/pics/keep",
                                    "/media-store/musik/keep",
                                    "/Games3/witcher/keep",
                                    "/Old/doom2/keep",
                                    "/Kept/kept/keep",
                                    "/Games4/mounted/save",
                                    "/Games4/disk/keep",
                                    "/disk1/Games/quake/keep",
                                    "/disk2/Games/doom/keep",
                                    "/storage/tmpl/keep",
                                    "/storage/pub/keep",
                                    "/storage/fo/game/keep",
                                    "/data/Games/quake/save/keep"};
    for (const QString& file : kept_files)
        touch(h + file);
    touch(h + "/New/doom2/drive_c/game.exe");
    BindMount games(h + "/data/Games", h + "/Games");
    BindMount library(h + "/data/Lib", h + "/Lib");
    BindMount mods(h + "/data/Mods", h + "/Mods");
    BindMount documents(h + "/storage/docs", h + "/Documents");
    BindMount pictures(h + "/archive/pics", h + "/Pictures");
    BindMount music(h + "/media-store/musik", h + "/Musik");
    QDir().mkpath(h + "/Games4/mounted/disk");
    BindMount inside(h + "/Games4/disk", h + "/Games4/mounted/disk");
    for (const BindMount* mount : {&games, &library, &mods, &documents, &pictures, &music, &inside})
        ASSERT_TRUE(mount->mounted());
    // Views through FUSE and overlay file systems: a pool of two disks' game folders, the user's
    // folders shown from elsewhere, a view of another game's folder, one whose folders cannot be
    // known; and a shared folder of another user bound into the home folder.
    const QString r = env_.root();
    touch(r + "/srv/team/project/keep");
    ASSERT_EQ(::chown(QFile::encodeName(r + "/srv/team/project").constData(), 1001, 1001), 0);
    BindMount team(r + "/srv/team", h + "/team");
    ASSERT_TRUE(team.mounted());
    QDir().mkpath(r + "/fo-up");
    QDir().mkpath(r + "/fo-work");
    FuseMount pool("mergerfs", {"-o", "allow_other", h + "/disk1/Games:" + h + "/disk2/Games"},
                   h + "/Pool");
    FuseMount templates("bindfs", {h + "/storage/tmpl"}, h + "/Vorlagen");
    FuseMount quake_view("bindfs", {"-o", "subtype=bindfs", h + "/data/Games/quake"},
                         h + "/QuakeView");
    std::optional<FuseMount> unknown;
    unknown.emplace("fuse-overlayfs",
                    QStringList{"-o", "lowerdir=" + h + "/storage/fo,upperdir=" + r +
                                          "/fo-up,workdir=" + r + "/fo-work"},
                    h + "/FuseOv");
    OverlayMount shared(h + "/storage/pub", r + "/pub-up", r + "/pub-work", h + "/Shared");
    const std::map<QString, QString> not_mounted = {{"Pool", pool.why_not()},
                                                    {"Vorlagen", templates.why_not()},
                                                    {"QuakeView", quake_view.why_not()},
                                                    {"FuseOv", unknown->why_not()},
                                                    {"Shared", shared.why_not()}};
    FatDisk disk(env_.root() + "/fat.img", h + "/Disk");
    if (disk.mounted()) {
        touch(h + "/Disk/Games/quake/keep");
        touch(h + "/Disk/Videos/keep");
    }

    make_pga_db(flatpak_db, {{"quake", 1, (h + "/data/Games/quake").toStdString()},
                             {"quake-bound", 1, (h + "/Games/quake").toStdString()},
                             {"doom", 1, (h + "/Lib/doom").toStdString()},
                             {"library", 1, (h + "/data/Lib").toStdString()},
                             {"mod", 1, (h + "/Mods/mod").toStdString()},
                             {"mod-save", 1, (h + "/data/Mods/mod/save").toStdString()},
                             {"docs", 1, (h + "/storage/docs").toStdString()},
                             {"archive", 1, (h + "/archive").toStdString()},
                             {"musik", 1, (h + "/media-store/musik").toStdString()},
                             {"fat-quake", 1, (h + "/Disk/Games/quake").toStdString()},
                             {"fat-Quake", 1, (h + "/Disk/Games/Quake").toStdString()},
                             {"fat-videos", 1, (h + "/Disk/VIDEOS").toStdString()},
                             {"games3", 1, (h + "/Games3").toStdString()},
                             {"doom2", 0, (h + "/Old/doom2").toStdString()},
                             {"doom2", 1, (h + "/New/doom2").toStdString()},
                             {"kept", 0, (h + "/Kept/kept").toStdString()},
                             {"mounted", 1, (h + "/Games4/mounted").toStdString()},
                             {"disk-quake", 1, (h + "/disk1/Games/quake").toStdString()},
                             {"pool-quake", 1, (h + "/Pool/quake").toStdString()},
                             {"pool-doom", 1, (h + "/Pool/doom").toStdString()},
                             {"tmpl", 1, (h + "/storage/tmpl").toStdString()},
                             {"pub", 1, (h + "/storage/pub").toStdString()},
                             {"quake-save", 1, (h + "/QuakeView/save").toStdString()},
                             {"team", 1, (h + "/team/project").toStdString()}});
    // The native client's database, kept from before the move to the Flatpak client.
    make_pga_db(h + kConfigDb, {{"witcher", 1, (h + "/Games3/witcher").toStdString()}});
    start_daemon();

    const QString installed = "the folder of the installed game ";
    struct Case {
        QString slug;
        QString outcome;  // the refusal's folder and reason, or "" for a removal
        bool fat = false;
        QString view = {};  // the view it needs mounted
    };
    const Case cases[] = {
        {"quake-bound", h + "/Games/quake: it is " + installed + "quake"},
        {"quake", h + "/data/Games/quake: it is " + installed + "quake-bound"},
        {"library", h + "/data/Lib: it holds " + installed + "doom"},
        {"mod-save", h + "/data/Mods/mod/save: it lies inside " + installed + "mod"},
        {"docs", h + "/storage/docs: it is the user's folder " + h + "/Documents"},
        {"archive", h + "/archive: it holds the user's folder " + h + "/Pictures"},
        {"musik", h + "/media-store/musik: it is the user's folder " + h + "/Musik"},
        {"fat-Quake", h + "/Disk/Games/Quake: it is " + installed + "fat-quake", true},
        {"fat-videos", h + "/Disk/VIDEOS: it is the user's folder " + h + "/Disk/Videos", true},
        {"games3", h + "/Games3: it holds " + installed + "witcher"},
        {"mounted", h + "/Games4/mounted: it holds the mount point " + h + "/Games4/mounted/disk"},
        {"pool-quake",
         h + "/Pool/quake: it is " + installed +
             "disk-quake (through the fuse.mergerfs file system at " + h + "/Pool it is " + h +
             "/disk1/Games/quake)",
         false, "Pool"},
        {"disk-quake", h + "/disk1/Games/quake: it is " + installed + "pool-quake", false, "Pool"},
        // Reached from home across a mount point, the pool is not root's home folder.
        {"pool-doom", h + "/Pool/doom: it is outside the home folder and the user is root", false,
         "Pool"},
        {"tmpl", h + "/storage/tmpl: it is the user's folder " + h + "/Vorlagen", false,
         "Vorlagen"},
        {"pub", h + "/storage/pub: it is the user's folder " + h + "/Shared", false, "Shared"},
        {"quake-save",
         h + "/QuakeView/save: it lies inside " + installed +
             "quake (through the fuse.bindfs file system at " + h + "/QuakeView it is " + h +
             "/data/Games/quake/save)",
         false, "QuakeView"},
        {"team", h + "/team/project: it is outside the home folder and the user is root"},
        {"doom2", ""},
        {"kept", ""},
    };
    for (const Case& c : cases) {
        if ((c.fat && !disk.mounted()) || (!c.view.isEmpty() && !not_mounted.at(c.view).isEmpty()))
            continue;
        const QString expected =
            c.outcome.isEmpty()
                ? "true Removal successful"
                : "false Provider error: Refusing to remove game directory " + c.outcome;
        EXPECT_EQ(finish("RemovePackage", "lutris:" + c.slug), expected) << c.slug.toStdString();
    }
    for (const QString& file : kept_files)
        EXPECT_TRUE(QFileInfo::exists(h + file)) << file.toStdString();
    EXPECT_TRUE(QFileInfo::exists(r + "/srv/team/project/keep"));
    if (disk.mounted()) {
        for (const char* file : {"/Disk/Games/quake/keep", "/Disk/Videos/keep"})
            EXPECT_TRUE(QFileInfo::exists(h + file)) << file;
    }
    // The installed row's folder went, the kept files of the row removed before stayed.
    EXPECT_FALSE(QFileInfo::exists(h + "/New/doom2"));
    // Every row but those of the two games removed is there.
    const QStringList rows = pga_rows(flatpak_db);
    for (const QString& row : rows)
        EXPECT_FALSE(row.startsWith("doom2|") || row.startsWith("kept|")) << row.toStdString();
    EXPECT_EQ(rows.size(), 21);
    EXPECT_EQ(pga_rows(h + kConfigDb).size(), 1);

    // A database that exists but cannot be read may hide a game whose files are there.
    touch(h + "/Free/free/keep");
    ASSERT_TRUE(QFile::remove(flatpak_db));
    std::vector<GameRow> free_rows = {{"free", 1, (h + "/Free/free").toStdString()}};
    if (unknown->mounted())
        free_rows.push_back({"fo-game", 1, (h + "/FuseOv/game").toStdString()});
    make_pga_db(flatpak_db, free_rows);
    {
        QDir().mkpath(h + "/.local/share/lutris");
        QFile broken(h + "/.local/share/lutris/pga.db");
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write(QByteArray(4096, 'x'));
    }
    EXPECT_EQ(finish("RemovePackage", "lutris:free"),
              "false Provider error: Refusing to remove game directory " + h +
                  "/Free/free: the other installed games cannot be read from " + h +
                  "/.local/share/lutris/pga.db: file is not a database");
    EXPECT_TRUE(QFileInfo::exists(h + "/Free/free/keep"));
    ASSERT_TRUE(QFile::remove(h + "/.local/share/lutris/pga.db"));
    // A game on a file system whose folders cannot be known: it is refused, and while it is
    // installed, so is every other game, whose folder it may be.
    if (unknown->mounted()) {
        const QString on_unknown =
            "is on the fuse.fuse-overlayfs file system at " + h + "/FuseOv, which may show ";
        EXPECT_EQ(finish("RemovePackage", "lutris:fo-game"),
                  "false Provider error: Refusing to remove game directory " + h +
                      "/FuseOv/game: it " + on_unknown +
                      "another folder again under this name: it is not known which folders it "
                      "shows");
        EXPECT_EQ(finish("RemovePackage", "lutris:free"),
                  "false Provider error: Refusing to remove game directory " + h +
                      "/Free/free: the folder of the installed game fo-game " + on_unknown +
                      "this folder again under another name: it is not known which folders it "
                      "shows");
        EXPECT_TRUE(QFileInfo::exists(h + "/Free/free/keep"));
        unknown.reset();
    }
    EXPECT_EQ(finish("RemovePackage", "lutris:free"), "true Removal successful");
    EXPECT_FALSE(QFileInfo::exists(h + "/Free/free"));

    QStringList skipped;
    if (!disk.mounted())
        skipped << "the FAT disk: " + disk.why_not();
    for (const auto& [name, why] : not_mounted)
        if (!why.isEmpty())
            skipped << name + ": " + why;
    if (!skipped.isEmpty())
        GTEST_SKIP() << "some cases did not run: " << skipped.join("; ").toStdString();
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
