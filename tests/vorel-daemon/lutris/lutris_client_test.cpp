// The Lutris client side: the client's database in its three places, the `lutris`, `which` and
// `flatpak` commands (recording stand-ins), and removals that delete folders and rows.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <filesystem>

#include "tests/vorel-daemon/flatpak/flatpak_env.h"
#include "tests/vorel-daemon/lutris/lutris_fixture.h"
#include "vorel-daemon/providers/lutris/database.h"
#include "vorel-daemon/providers/lutris/lutris.h"

namespace vorel::test {
namespace {

using daemon::providers::CancelHandle;
using daemon::providers::LutrisProvider;
using daemon::providers::lutris::LutrisCatalog;

const QString kFlatpakDb = "/.var/app/net.lutris.Lutris/data/lutris/pga.db";
const QString kConfigDb = "/.config/lutris/pga.db";
const QString kDataDb = "/.local/share/lutris/pga.db";

void make_folder(const QString& path) {
    ASSERT_TRUE(QDir().mkpath(path + "/drive_c"));
    QFile file(path + "/drive_c/game.exe");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("MZ");
}

class LutrisClientTest : public ::testing::Test {
protected:
    LutrisClientTest() : stand_ins(env.root()) { env.set("PATH", stand_ins.bin().toUtf8()); }
    QString home() const { return env.home(); }
    std::string error_of(Result<void> result) {
        return result.ok() ? "success" : result.error().to_string();
    }
    TempEnv env;
    LutrisStandIns stand_ins;
    static LutrisCatalog::Options offline() {
        LutrisCatalog::Options options;
        options.endpoints = {"http://127.0.0.1:9", "http://127.0.0.1:9"};
        return options;
    }
    LutrisProvider provider{offline()};
};

TEST_F(LutrisClientTest, DatabaseIsFoundInItsThreePlacesInOrder) {
    const std::filesystem::path h = home().toStdString();
    EXPECT_EQ(daemon::providers::lutris::find_lutris_db(h), std::nullopt);
    make_pga_db(home() + kDataDb, {{"data", 1}});
    EXPECT_EQ(wait(provider.installed_slugs()), (std::set<std::string>{"data"}));
    make_pga_db(home() + kConfigDb, {{"config", 1}});
    EXPECT_EQ(wait(provider.installed_slugs()), (std::set<std::string>{"config"}));
    make_pga_db(home() + kFlatpakDb, {{"flatpak", 1}});
    EXPECT_EQ(wait(provider.installed_slugs()), (std::set<std::string>{"flatpak"}));
    // A link to a database counts as the database.
    QFile::remove(home() + kFlatpakDb);
    ASSERT_TRUE(QFile::link(home() + kDataDb, home() + kFlatpakDb));
    EXPECT_EQ(wait(provider.installed_slugs()), (std::set<std::string>{"data"}));
}

TEST_F(LutrisClientTest, InstalledSlugsSkipUnreadableRows) {
    make_pga_db(home() + kConfigDb, {{"a", 1}, {"b", 0}, {std::nullopt, 1}, {"", 1}, {"c", 1}});
    EXPECT_EQ(wait(provider.installed_slugs()), (std::set<std::string>{"", "a", "c"}));
    // Not a games database: nothing is installed and nothing is created in it.
    QFile::remove(home() + kConfigDb);
    QFile other(home() + kConfigDb);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    EXPECT_TRUE(wait(provider.installed_slugs()).empty());
    EXPECT_EQ(QFileInfo(home() + kConfigDb).size(), 0);
    auto run = wait(provider.run("lutris:a"));
    EXPECT_EQ(error_of(run), "Package not found: lutris:a is not installed");
}

TEST_F(LutrisClientTest, InstallHandsTheIdToTheClient) {
    EXPECT_EQ(error_of(wait(provider.install("lutris:quake"))), "success");
    EXPECT_EQ(stand_ins.calls(), (QStringList{"which lutris", "lutris lutris:quake"}));

    // A client that fails still counts as an initiated install.
    stand_ins.set("lutris", 1, "no such installer");
    EXPECT_EQ(error_of(wait(provider.install("lutris:doom"))), "success");
    EXPECT_EQ(stand_ins.calls().mid(2), (QStringList{"which lutris", "lutris lutris:doom"}));

    EXPECT_EQ(error_of(wait(provider.install("quake"))),
              "Provider error: Invalid lutris package id: quake");
    EXPECT_EQ(stand_ins.calls().size(), 4);
}

TEST_F(LutrisClientTest, MissingClientIsInstalledFromFlathubThenUsedThroughFlatpak) {
    stand_ins.set("lutris", 0, {}, false);
    EXPECT_EQ(error_of(wait(provider.install("lutris:quake"))), "success");
    EXPECT_EQ(stand_ins.calls(),
              (QStringList{"which lutris",
                           "flatpak install -y --noninteractive flathub net.lutris.Lutris",
                           "flatpak run --command=lutris net.lutris.Lutris lutris:quake"}));

    stand_ins.set("flatpak", 1);
    EXPECT_EQ(error_of(wait(provider.install("lutris:quake"))),
              "Provider error: Failed to install net.lutris.Lutris from Flathub");

    stand_ins.set("flatpak", 0, {}, false);
    auto absent = wait(provider.install("lutris:quake"));
    ASSERT_FALSE(absent.ok());
    EXPECT_EQ(absent.error().to_string().rfind("Provider error: ", 0), 0u);
    EXPECT_EQ(absent.error().to_string().find("Failed to install"), std::string::npos);
}

TEST_F(LutrisClientTest, RunNeedsAnInstalledGame) {
    EXPECT_EQ(error_of(wait(provider.run("lutris:quake"))),
              "Package not found: lutris:quake is not installed");
    make_pga_db(home() + kConfigDb, {{"quake", 1}, {"doom", 0}});
    EXPECT_EQ(error_of(wait(provider.run("lutris:doom"))),
              "Package not found: lutris:doom is not installed");
    EXPECT_EQ(error_of(wait(provider.run("lutris:"))),
              "Package not found: lutris: is not installed");
    stand_ins.set("lutris", 3, "crashed");
    EXPECT_EQ(error_of(wait(provider.run("lutris:quake"))), "success");
    EXPECT_EQ(stand_ins.calls(), (QStringList{"lutris lutris:quake"}));

    // Without the command, the Flatpak client runs the game.
    stand_ins.set("lutris", 0, {}, false);
    EXPECT_EQ(error_of(wait(provider.run("lutris:quake"))), "success");
    EXPECT_EQ(stand_ins.calls().mid(1),
              (QStringList{"flatpak run --command=lutris net.lutris.Lutris lutris:quake"}));

    stand_ins.set("flatpak", 0, {}, false);
    auto unavailable = wait(provider.run("lutris:quake"));
    EXPECT_EQ(error_of(unavailable)
                  .rfind("Provider error: lutris unavailable (install net.lutris.Lutris): ", 0),
              0u)
        << error_of(unavailable);
}

TEST_F(LutrisClientTest, RemoveDeletesTheFolderAndTheRows) {
    const QString game = home() + "/Games/quake";
    make_folder(game);
    make_folder(home() + "/Games/doom");
    make_pga_db(home() + kConfigDb, {{"quake", 1, game.toStdString()},
                                     {"doom", 1, (home() + "/Games/doom").toStdString()},
                                     {"quake", 0, (home() + "/Games/doom").toStdString()}});
    EXPECT_EQ(error_of(wait(provider.remove("lutris:quake"))), "success");
    EXPECT_FALSE(QFileInfo::exists(game));
    EXPECT_TRUE(QFileInfo::exists(home() + "/Games/doom/drive_c/game.exe"));  // first row's only
    EXPECT_EQ(pga_rows(home() + kConfigDb), (QStringList{"doom|1|" + home() + "/Games/doom"}));
    EXPECT_TRUE(stand_ins.calls().isEmpty());  // the client is not run

    // Nothing to delete: a slug without a row, a folder already gone, an empty folder text.
    make_pga_db(home() + kDataDb, {});
    QFile::remove(home() + kConfigDb);
    make_pga_db(home() + kConfigDb,
                {{"gone", 1, (home() + "/Games/gone").toStdString()}, {"empty", 1, ""}});
    for (const char* id : {"lutris:nothing", "lutris:gone", "lutris:empty"})
        EXPECT_EQ(error_of(wait(provider.remove(id))), "success") << id;
    EXPECT_TRUE(pga_rows(home() + kConfigDb).isEmpty());
}

TEST_F(LutrisClientTest, RemoveFailuresChangeNothing) {
    EXPECT_EQ(error_of(wait(provider.remove("lutris:quake"))),
              "Provider error: Lutris database not found");
    EXPECT_FALSE(QFileInfo::exists(home() + kConfigDb));  // never created

    QFile plain(home() + "/Games/file");
    QDir().mkpath(home() + "/Games");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    make_pga_db(home() + kConfigDb, {{"null-dir", 1, std::nullopt},
                                     {"file", 1, (home() + "/Games/file").toStdString()}});
    EXPECT_EQ(error_of(wait(provider.remove("lutris:null-dir"))),
              "Provider error: Failed to query game directory: the directory is NULL");
    EXPECT_EQ(error_of(wait(provider.remove("lutris:file"))),
              "Provider error: Failed to remove game directory " +
                  (home() + "/Games/file").toStdString() + ": Not a directory");
    EXPECT_TRUE(QFileInfo::exists(home() + "/Games/file"));
    EXPECT_EQ(pga_rows(home() + kConfigDb).size(), 2);
    EXPECT_EQ(error_of(wait(provider.remove("appimage:quake"))),
              "Provider error: Invalid lutris package id: appimage:quake");
}

// The system reads a path only up to a NUL, so text that goes on after one names another folder
// than the one checked ("<home>/", NUL, "Games/quake" is the home folder itself). Any control
// character in a folder text is refused before anything is looked at or deleted.
TEST_F(LutrisClientTest, FolderTextWithAControlCharacterIsRefused) {
    make_folder(home() + "/Documents");
    make_folder(home() + "/Games/quake");
    const std::string h = home().toStdString();
    const std::string nul(1, '\0');
    // The folder text and how the refusal shows it (on one line, without the control character).
    const std::vector<std::pair<std::string, std::string>> rows = {
        {h + "/" + nul + "Games/quake", h + "/ Games/quake"},
        {h + "/Games/quake" + nul, h + "/Games/quake "},
        {h + "/Games/quake\n/", h + "/Games/quake /"},
        {h + "/Games/\x1b[2Jquake", h + "/Games/ [2Jquake"},
        {h + "/Games/quake\x7f", h + "/Games/quake "},
        {h + "/Games\t/quake", h + "/Games /quake"},
    };
    const auto slug = [](std::size_t i) { return std::string("g").append(std::to_string(i)); };
    std::vector<GameRow> game_rows;
    for (std::size_t i = 0; i < rows.size(); ++i)
        game_rows.push_back({slug(i), 1, rows[i].first});
    make_pga_db(home() + kConfigDb, game_rows);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(error_of(wait(provider.remove("lutris:" + slug(i)))),
                  "Provider error: Refusing to remove game directory " + rows[i].second +
                      ": it holds a control character")
            << i;
    }
    EXPECT_TRUE(QFileInfo::exists(home() + "/Documents/drive_c/game.exe"));
    EXPECT_TRUE(QFileInfo::exists(home() + "/Games/quake/drive_c/game.exe"));
    EXPECT_EQ(pga_rows(home() + kConfigDb).size(), static_cast<int>(rows.size()));
}

// A row can name any folder: one that is gone only loses its row, a game folder in the home
// folder or the user's own folder elsewhere is deleted, and anything else is refused with its
// reason, deleting nothing.
TEST_F(LutrisClientTest, DangerousFoldersAreRefused) {
    make_folder(home() + "/Documents");
    const QString disk = env.root() + "/disk";  // outside the home folder
    make_folder(disk + "/lutris/runners");
    ASSERT_TRUE(QDir().mkpath(home() + "/.local/share"));
    ASSERT_TRUE(QFile::link(disk + "/lutris", home() + "/.local/share/lutris"));
    make_pga_db(home() + kDataDb, {});
    const std::string h = home().toStdString();
    ASSERT_TRUE(QFile::link(env.root(), home() + "/Games"));  // leads out of the home folder
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"/", "it is the root folder"},
        {h, "it is the home folder"},
        {h + "/", "it is the home folder"},
        {h + "/Games/../..", "it is not a normalised path"},
        {"Documents", "it is not an absolute path"},
        {env.root().toStdString(), "it holds the home folder"},
        {h + "/Games/home", "it is the home folder (it leads to " + h + ")"},
        {h + "/.local/share/lutris", "it holds the Lutris client's data"},
        {(disk + "/lutris/runners").toStdString(), "it holds the Lutris client's data"},
        {h + "/.local", "it holds the Lutris client's data"},
        {disk.toStdString(), "it holds the Lutris client's data"},
        {"/usr/share", "it is a system folder"},
        {"/proc", "it is a system folder"},
        {"/dev/shm", "it is a system folder"},
        {"/tmp", "it is a system folder"},
    };
    // Appending, not "g" + ...: g++ 12 at -O3 warns falsely (-Wrestrict) on a literal plus a
    // string.
    const auto slug = [](std::size_t i) { return std::string("g").append(std::to_string(i)); };
    std::vector<GameRow> game_rows;
    for (std::size_t i = 0; i < rows.size(); ++i)
        game_rows.push_back({slug(i), 1, rows[i].first});
    make_pga_db(home() + kConfigDb, game_rows);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(error_of(wait(provider.remove("lutris:" + slug(i)))),
                  "Provider error: Refusing to remove game directory " + rows[i].first + ": " +
                      rows[i].second);
    }
    EXPECT_EQ(pga_rows(home() + kConfigDb).size(), static_cast<int>(rows.size()));
    EXPECT_TRUE(QFileInfo::exists(home() + "/Documents/drive_c/game.exe"));
    EXPECT_TRUE(QFileInfo::exists(stand_ins.bin() + "/lutris"));
    EXPECT_TRUE(QFileInfo::exists(disk + "/lutris/runners/drive_c/game.exe"));
    EXPECT_TRUE(QFileInfo::exists(home() + kDataDb));
}

// Outside the home folder: a folder that is gone only loses its row, and the user's own folder
// (a game on a second disk) is deleted like one at home.
TEST_F(LutrisClientTest, RemovalOutsideTheHomeFolder) {
    const QString disk = env.root() + "/disk";
    make_folder(disk + "/quake");
    make_pga_db(home() + kConfigDb,
                {{"quake", 1, (disk + "/quake").toStdString()},
                 {"gone", 1, (disk + "/gone").toStdString()},
                 {"gone-system", 1, "/usr/share/vorel-no-such-game"},
                 {"gone-parent", 1, (disk + "/no-such-folder/doom").toStdString()}});
    AsOrdinaryUser user(env.root());
    for (const char* id :
         {"lutris:quake", "lutris:gone", "lutris:gone-system", "lutris:gone-parent"})
        EXPECT_EQ(error_of(wait(provider.remove(id))), "success") << id;
    EXPECT_FALSE(QFileInfo::exists(disk + "/quake"));
    EXPECT_TRUE(QFileInfo::exists(disk));
    EXPECT_TRUE(pga_rows(home() + kConfigDb).isEmpty());
}

// ~/Games is a link to another disk: the game is deleted where the link leads, the link and the
// disk's Games folder stay, and a link inside the game is removed, not followed.
TEST_F(LutrisClientTest, GamesFolderLinkedToAnotherDisk) {
    const QString games = env.root() + "/disk/Games";
    make_folder(games + "/quake");
    make_folder(home() + "/Documents");
    ASSERT_TRUE(QFile::link(home() + "/Documents", games + "/quake/saves"));
    ASSERT_TRUE(QFile::link(games, home() + "/Games"));
    make_pga_db(home() + kConfigDb, {{"quake", 1, (home() + "/Games/quake").toStdString()}});
    AsOrdinaryUser user(env.root());
    EXPECT_EQ(error_of(wait(provider.remove("lutris:quake"))), "success");
    EXPECT_FALSE(QFileInfo::exists(games + "/quake"));
    EXPECT_TRUE(QFileInfo(home() + "/Games").isSymLink());
    EXPECT_TRUE(QFileInfo(games).isDir());
    EXPECT_TRUE(QFileInfo::exists(home() + "/Documents/drive_c/game.exe"));
    EXPECT_TRUE(pga_rows(home() + kConfigDb).isEmpty());
}

// Outside the home folder only the user's own folder goes; the user here is the effective one.
TEST_F(LutrisClientTest, AnotherUsersFolderIsRefused) {
    const QString disk = env.root() + "/disk";
    make_folder(disk + "/Games/theirs");
    make_folder(disk + "/theirs");
    constexpr uid_t kOther = 12345;
    if (::chown(qPrintable(disk + "/theirs"), kOther, kOther) != 0 ||
        ::chown(qPrintable(disk + "/Games/theirs"), kOther, kOther) != 0)
        GTEST_SKIP() << "cannot give a folder to another user here";
    ASSERT_TRUE(QFile::link(disk + "/Games", home() + "/Games"));
    const std::string d = disk.toStdString();
    const std::string h = home().toStdString();
    make_pga_db(home() + kConfigDb,
                {{"direct", 1, d + "/theirs"}, {"linked", 1, h + "/Games/theirs"}});
    AsOrdinaryUser user(env.root());
    EXPECT_EQ(error_of(wait(provider.remove("lutris:direct"))),
              "Provider error: Refusing to remove game directory " + d +
                  "/theirs: it is outside the home folder and not owned by the user");
    EXPECT_EQ(error_of(wait(provider.remove("lutris:linked"))),
              "Provider error: Refusing to remove game directory " + h +
                  "/Games/theirs: it is outside the home folder and not owned by the user (it "
                  "leads to " +
                  d + "/Games/theirs)");
    EXPECT_TRUE(QFileInfo::exists(disk + "/theirs/drive_c/game.exe"));
    EXPECT_TRUE(QFileInfo::exists(disk + "/Games/theirs/drive_c/game.exe"));
    EXPECT_EQ(pga_rows(home() + kConfigDb).size(), 2);
}

// Another installed game's files never go with a removal: a library folder holding games, two
// games in one Wine prefix, a game inside another's prefix. The removal is refused naming that
// game, and every file and row stays.
TEST_F(LutrisClientTest, OtherGamesFilesAreKept) {
    const std::string h = home().toStdString();
    for (const char* game :
         {"/Games/quake", "/Games/doom", "/Games/prefix", "/Games/prefix/drive_c/wow"})
        make_folder(home() + game);
    make_pga_db(home() + kConfigDb, {{"quake", 1, h + "/Games/quake"},
                                     {"doom", 1, h + "/Games/doom"},
                                     {"battlenet", 1, h + "/Games/prefix"},
                                     {"diablo", 1, h + "/Games/prefix"},
                                     {"wow", 1, h + "/Games/prefix/drive_c/wow"},
                                     {"library", 1, h + "/Games"}});
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"library", h + "/Games: it holds the folder of the installed game quake"},
        {"diablo", h + "/Games/prefix: it is the folder of the installed game battlenet"},
        {"wow", h + "/Games/prefix/drive_c/wow: it lies inside the folder of the installed game "
                    "battlenet"},
    };
    for (const auto& [slug, refusal] : cases)
        EXPECT_EQ(error_of(wait(provider.remove("lutris:" + slug))),
                  "Provider error: Refusing to remove game directory " + refusal);
    for (const char* file :
         {"/Games/quake/drive_c/game.exe", "/Games/doom/drive_c/game.exe",
          "/Games/prefix/drive_c/game.exe", "/Games/prefix/drive_c/wow/drive_c/game.exe"})
        EXPECT_TRUE(QFileInfo::exists(home() + file)) << file;
    EXPECT_EQ(pga_rows(home() + kConfigDb).size(), 6);
}

// Two installations of one game: removing the first deletes its folder and its rows, and the
// other installation, whose files are still there, keeps its row.
TEST_F(LutrisClientTest, AnotherInstallationOfTheGameKeepsItsRow) {
    const QString gog = home() + "/Games/quake-gog";
    make_folder(home() + "/Games/quake");
    make_folder(gog);
    make_pga_db(home() + kConfigDb, {{"quake", 1, (home() + "/Games/quake").toStdString()},
                                     {"quake", 1, gog.toStdString()},
                                     {"quake", 0, (home() + "/Games/old").toStdString()},
                                     {"quake", 1, std::nullopt}});
    EXPECT_EQ(error_of(wait(provider.remove("lutris:quake"))), "success");
    EXPECT_FALSE(QFileInfo::exists(home() + "/Games/quake"));
    EXPECT_TRUE(QFileInfo::exists(gog + "/drive_c/game.exe"));
    EXPECT_EQ(pga_rows(home() + kConfigDb), (QStringList{"quake|1|" + gog}));
}

// After a move from one client to the other both databases list games whose files are there;
// the row acted on is the installed one, never a row of a game removed before whose files the
// user kept.
TEST_F(LutrisClientTest, EveryDatabaseCountsAndOnlyTheInstalledRowsFolderGoes) {
    const std::string h = home().toStdString();
    for (const char* game : {"/Library/witcher", "/Old/quake", "/New/quake", "/Kept/doom"})
        make_folder(home() + game);
    make_pga_db(home() + kFlatpakDb, {{"library", 1, h + "/Library"},
                                      {"quake", 0, h + "/Old/quake"},
                                      {"quake", 1, h + "/New/quake"},
                                      {"doom", 0, h + "/Kept/doom"}});
    make_pga_db(home() + kDataDb, {{"witcher", 1, h + "/Library/witcher"}});
    EXPECT_EQ(error_of(wait(provider.remove("lutris:library"))),
              "Provider error: Refusing to remove game directory " + h +
                  "/Library: it holds the folder of the installed game witcher");
    EXPECT_EQ(error_of(wait(provider.remove("lutris:quake"))), "success");
    EXPECT_EQ(error_of(wait(provider.remove("lutris:doom"))), "success");
    EXPECT_FALSE(QFileInfo::exists(home() + "/New/quake"));
    for (const char* kept : {"/Library/witcher", "/Old/quake", "/Kept/doom"})
        EXPECT_TRUE(QFileInfo::exists(home() + kept + "/drive_c/game.exe")) << kept;
    EXPECT_EQ(pga_rows(home() + kFlatpakDb), (QStringList{"library|1|" + home() + "/Library"}));

    // One that exists but cannot be read may hide such a game: nothing is deleted.
    QFile::remove(home() + kDataDb);
    QFile broken(home() + kDataDb);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(QByteArray(4096, 'x'));
    broken.close();
    EXPECT_EQ(error_of(wait(provider.remove("lutris:library"))),
              "Provider error: Refusing to remove game directory " + h +
                  "/Library: the other installed games cannot be read from " + h +
                  kDataDb.toStdString() + ": file is not a database");
    EXPECT_TRUE(QFileInfo::exists(home() + "/Library/witcher/drive_c/game.exe"));
}

// The client holds the database locked: statements give up after the busy timeout and nothing
// is changed.
TEST_F(LutrisClientTest, LockedDatabaseFailsWithoutChanges) {
    const QString game = home() + "/Games/quake";
    make_folder(game);
    make_pga_db(home() + kConfigDb, {{"quake", 1, game.toStdString()}});
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open((home() + kConfigDb).toUtf8().constData(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    EXPECT_TRUE(wait(provider.installed_slugs()).empty());
    const std::string removed = error_of(wait(provider.remove("lutris:quake")));
    EXPECT_EQ(removed, "Provider error: Failed to query game: database is locked") << removed;
    EXPECT_TRUE(QFileInfo::exists(game + "/drive_c/game.exe"));

    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_EQ(pga_rows(home() + kConfigDb), (QStringList{"quake|1|" + game}));
    EXPECT_EQ(error_of(wait(provider.remove("lutris:quake"))), "success");
    EXPECT_TRUE(pga_rows(home() + kConfigDb).isEmpty());
}

// A cancel that comes while the client is being installed stops the install before the game's
// own install begins; the client install already running is left to finish.
TEST_F(LutrisClientTest, CancelledInstallStartsNoFurtherStep) {
    stand_ins.set("lutris", 0, {}, false);
    stand_ins.close_gate("flatpak");
    CancelHandle cancel;
    Pending<Result<void>> install(provider.install_with_progress("lutris:quake", {}, cancel));
    ASSERT_TRUE(spin_until([&] { return stand_ins.calls().size() == 2; }, 20000));
    cancel.cancel();
    stand_ins.open_gate("flatpak");
    EXPECT_EQ(error_of(install.take()), "Provider error: Cancelled");
    EXPECT_EQ(stand_ins.calls(),
              (QStringList{"which lutris",
                           "flatpak install -y --noninteractive flathub net.lutris.Lutris"}));
}

}  // namespace
}  // namespace vorel::test
