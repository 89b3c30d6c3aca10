// The pure pieces of the Lutris source: the curated list, game records, packages, game pages,
// service addresses and the game-folder safety rule.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <filesystem>

#include "tests/support/temp_env.h"
#include "vorel-daemon/providers/lutris/endpoints.h"
#include "vorel-daemon/providers/lutris/game.h"
#include "vorel-daemon/providers/lutris/game_folder.h"
#include "vorel-daemon/providers/lutris/package.h"
#include "vorel-daemon/providers/lutris/screenshots.h"
#include "vorel-daemon/providers/lutris/whitelist.h"

using namespace vorel::daemon::providers::lutris;
using vorel::Package;
using vorel::Provider;

namespace {

using Entries = std::vector<WhitelistEntry>;
using Links = std::vector<std::string>;

TEST(LutrisWhitelist, LinesBecomeEntriesInFileOrder) {
    struct Case {
        const char* text;
        Entries expected;
    };
    const Case cases[] = {
        {"  foo  \n", {{"foo", "foo"}}},
        {"foo:bar-baz\r\n", {{"bar-baz", "foo"}}},
        {"a:b:c", {{"b:c", "a"}}},
        {"a: b \n", {{" b", "a"}}},  // trimmed as a whole line only
        {"x : y", {{" y", "x "}}},
        {"\n   \n#comment\n   # spaced comment\n\t\n", {}},
        {"# only\n# comments\n", {}},
        {"one\ntwo\r\none\n", {{"one", "one"}, {"two", "two"}, {"one", "one"}}},
        {"last-without-newline", {{"last-without-newline", "last-without-newline"}}},
        {"\xe3\x80\x80wide\xe3\x80\x80\n", {{"wide", "wide"}}},  // ideographic space
        {":only-installer", {{"only-installer", ""}}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_whitelist(c.text), c.expected) << ::testing::PrintToString(c.text);
}

// A slug becomes the package id handed to the client as one argument, where a NUL would end it
// early (another game's id than the one shown), and a key of the client's database: a line with
// a control character inside is no game.
TEST(LutrisWhitelist, LinesWithControlCharactersAreSkipped) {
    using namespace std::string_view_literals;
    EXPECT_EQ(parse_whitelist("ok\nquake\0evil\nesc\x1b[2J\ntab\tin:side\nx:del\x7f\nfine\n"sv),
              (Entries{{"ok", "ok"}, {"fine", "fine"}}));
}

TEST(LutrisGameRecord, FiveStringOrNullFieldsOtherKeysSkipped) {
    auto game = read_lutris_game(
        R"({"id":5,"name":"Quake","description":null,"banner":"b.jpg","coverart":"c.jpg",)"
        R"("icon_url":"i.png","platforms":[{"name":"Linux"}],"extra":{"name":3}})");
    ASSERT_TRUE(game.ok()) << game.error();
    EXPECT_EQ(game.value(), (LutrisGame{"Quake", "", "c.jpg", "b.jpg", "i.png"}));
    auto sparse = read_lutris_game("{}");
    ASSERT_TRUE(sparse.ok());
    EXPECT_EQ(sparse.value(), LutrisGame{});
    // An unknown key may repeat; it is skipped anyway.
    EXPECT_TRUE(read_lutris_game(R"({"slug":"a","slug":"b","name":"N"})").ok());
}

TEST(LutrisGameRecord, UnreadableRecords) {
    struct Case {
        const char* body;
        const char* error_part;
    };
    const Case cases[] = {
        {R"({"name":"A","description":5})", "invalid type: integer for `description`"},
        {R"({"name":true})", "invalid type: boolean for `name`"},
        {R"({"icon_url":["x"]})", "invalid type: sequence for `icon_url`"},
        {R"({"name":"Good","name":"Evil"})", "duplicate field `name`"},
        {R"({"banner":null,"banner":"x"})", "duplicate field `banner`"},
        {R"(["name"])", "invalid type: sequence, expected struct LutrisGame"},
        {R"("text")", "invalid type: string, expected struct LutrisGame"},
        {"<html>Not Found</html>", "parse error"},
        {"", "parse error"},
        {"{\"name\":\"\xff\"}", "parse error"},
    };
    for (const auto& c : cases) {
        auto game = read_lutris_game(c.body);
        ASSERT_FALSE(game.ok()) << c.body;
        EXPECT_NE(game.error().find(c.error_part), std::string::npos)
            << c.body << " -> " << game.error();
    }
}

TEST(LutrisPackage, FieldsAndFallbacks) {
    LutrisGame game{"", "About it", "cover.jpg", "banner.jpg", ""};
    Package p = game_to_package("my-first-game", game, {"s1", "s2"}, true);
    Package expected;
    expected.id = "lutris:my-first-game";
    expected.name = "my first game";
    expected.description = "About it";
    expected.provider = Provider::Lutris;
    expected.installed = true;
    expected.icon_url = "cover.jpg";
    expected.screenshots = {"s1", "s2"};
    EXPECT_EQ(p, expected);

    game.name = "Named";
    game.icon_url = "icon.png";
    p = game_to_package("x", game, {}, false);
    EXPECT_EQ(p.name, "Named");
    EXPECT_EQ(p.icon_url, "icon.png");
    EXPECT_FALSE(p.installed);

    game.name.clear();
    game.icon_url.clear();
    game.coverart.clear();
    EXPECT_EQ(game_to_package("x", game, {}, false).icon_url, std::nullopt);
    EXPECT_EQ(game_to_package("a-b:c-d", game, {}, false).name, "a b:c d");
}

TEST(LutrisScreenshots, LinksUnderTheScreenshotsElement) {
    const std::string seven =
        "<html><body><div id='screenshots'>"
        "<a href='https://x/1.jpg'>1</a><a>no address</a><a href='//cdn.x/3.jpg'>3</a>"
        "<p><a href='/media/4.jpg'>4</a></p><a href='5.jpg'>5</a><a href='https://x/6.jpg'>6</a>"
        "<a href='https://x/7.jpg'>7</a></div></body></html>";
    EXPECT_EQ(screenshot_links(seven), (Links{"https://x/1.jpg", "https://cdn.x/3.jpg",
                                              "/media/4.jpg", "5.jpg", "https://x/6.jpg"}));

    // Only real links inside the element count: not those in comments, scripts, attributes or
    // elsewhere on the page; entities are decoded; broken markup is still read.
    const std::string tricky =
        "<a href='https://x/outside.jpg'>out</a>"
        "<div id=\"screenshots\"><!-- <a href='https://x/comment.jpg'> -->"
        "<script>var s = \"<a href='https://x/script.jpg'>\";</script>"
        "<img alt=\"<a href='https://x/attr.jpg'>\">"
        "<A HREF='https://x/upper.jpg?a=1&amp;b=2'>up</A>"
        "<a href='https://x/unclosed.jpg'>unclosed"
        "</div><div id='screenshots-more'><a href='https://x/other.jpg'></a></div>";
    EXPECT_EQ(screenshot_links(tricky),
              (Links{"https://x/upper.jpg?a=1&b=2", "https://x/unclosed.jpg"}));

    EXPECT_EQ(screenshot_links(""), Links{});
    EXPECT_EQ(screenshot_links("not html at all"), Links{});
    EXPECT_EQ(screenshot_links("<div id='gallery'><a href='x'></a></div>"), Links{});
}

TEST(LutrisEndpoints, SettingsAndEncodedSlugs) {
    vorel::test::TempEnv env;
    env.set("VOREL_LUTRIS_URL", "http://127.0.0.1:8080/");
    env.set("VOREL_LUTRIS_LIST_URL", "http://127.0.0.1:9090/lists");
    const LutrisEndpoints endpoints = LutrisEndpoints::from_environment();
    EXPECT_EQ(endpoints.whitelist_url().toString(), "http://127.0.0.1:9090/lists/lutris.txt");
    EXPECT_EQ(endpoints.game_url("quake").toEncoded(), "http://127.0.0.1:8080/api/games/quake");
    EXPECT_EQ(endpoints.page_url("quake").toEncoded(), "http://127.0.0.1:8080/games/quake/");
    // A slug is one path segment whatever it holds.
    EXPECT_EQ(endpoints.game_url("a b/../c?d#e").toEncoded(),
              "http://127.0.0.1:8080/api/games/a%20b%2F..%2Fc%3Fd%23e");
    EXPECT_EQ(endpoints.page_url("caf\xc3\xa9").toEncoded(),
              "http://127.0.0.1:8080/games/caf%C3%A9/");
    EXPECT_FALSE(endpoints.game_url("..").isValid());
    EXPECT_FALSE(endpoints.page_url(".").isValid());
    EXPECT_EQ(endpoints.game_url("...").toEncoded(), "http://127.0.0.1:8080/api/games/...");
    EXPECT_EQ(path_segment("v1.2"), "v1.2");

    env.set("VOREL_LUTRIS_URL", "file:///etc");
    EXPECT_FALSE(LutrisEndpoints::from_environment().game_url("x").isValid());
    env.set("VOREL_LUTRIS_URL", "");
    EXPECT_EQ(LutrisEndpoints::from_environment().api_base, "https://lutris.net");
}

// Where a folder lies decides alone for these: the root, system folders, the home folder and what
// holds it, the client's data, the top two levels. Anything else outside the home folder is then
// judged by its owner and whether it is a mount point (check_game_folder).
TEST(LutrisGameFolder, PlacesThatAreNeverGameFolders) {
    const std::filesystem::path home = "/home/ann";
    struct Case {
        std::string folder;
        const char* refusal;  // empty: allowed by its place
    };
    const Case cases[] = {
        {"/home/ann/Games/quake", ""},
        {"/home/ann/Games/quake/", ""},
        {"/home/ann/quake", ""},
        {"/home/ann", "it is the home folder"},
        {"/home/ann/", "it is the home folder"},
        {"/", "it is the root folder"},
        {"/home", "it is a system folder"},
        {"/home/annex/game", ""},
        {"/mnt/games/quake", ""},
        {"/run/media/ann/Disk/Games/quake", ""},
        {"/run/media", "it is a system folder"},
        {"/run/user/1000/game", "it is a system folder"},
        {"/usr/share/games", "it is a system folder"},
        {"/var/lib/games", "it is a system folder"},
        {"/games", "it is less than two levels below the root folder"},
        {"Games/quake", "it is not an absolute path"},
        {"~/Games/quake", "it is not an absolute path"},
        {"/home/ann/Games/../..", "it is not a normalised path"},
        {"/home/ann/./Games", "it is not a normalised path"},
        {"/home//ann/Games", "it is not a normalised path"},
        {"/home/ann/Games//quake", "it is not a normalised path"},
        {"/home/ann/Games/quake\n", "it holds a control character"},
        {std::string("/home/ann/\0Games", 16), "it holds a control character"},
        {"/home/ann/.local/share/lutris", "it holds the Lutris client's data"},
        {"/home/ann/.local/share/lutris/runners/wine", "it holds the Lutris client's data"},
        {"/home/ann/.local", "it holds the Lutris client's data"},
        {"/home/ann/.config", "it holds the Lutris client's data"},
        {"/home/ann/.var/app", "it holds the Lutris client's data"},
        {"/home/ann/.var/app/net.lutris.Lutris/data/lutris", "it holds the Lutris client's data"},
        {"/home/ann/.cache/lutris", "it holds the Lutris client's data"},
        {"/home/ann/.local/share/Steam", ""},
    };
    for (const auto& c : cases) {
        auto refusal = refuse_game_folder(c.folder, home);
        EXPECT_EQ(refusal.value_or(""), c.refusal) << c.folder;
    }
    // With a home of "/" (a misconfigured service account), system folders stay refused.
    for (const char* folder : {"/usr", "/usr/lib", "/etc/x", "/home", "/var", "/proc/1"})
        EXPECT_EQ(refuse_game_folder(folder, "/").value_or(""), "it is a system folder") << folder;
    EXPECT_EQ(refuse_game_folder("/home/ann/x", "relative").value_or(""),
              "the home folder is not an absolute path");
}

// "allowed", "nothing there" or the refusal's reason.
std::string verdict(const GameFolderCheck& check) {
    if (const auto* refusal = std::get_if<GameFolderRefusal>(&check))
        return refusal->reason;
    return std::holds_alternative<NoGameFolder>(check) ? "nothing there" : "allowed";
}

TEST(LutrisGameFolder, FoldersAreJudgedWhereTheyReallyLead) {
    QTemporaryDir root;
    const std::filesystem::path home = root.filePath("home").toStdString();
    const std::filesystem::path outside = root.filePath("outside").toStdString();
    std::filesystem::create_directories(home / "Games/quake");
    std::filesystem::create_directories(outside / "victim");
    std::filesystem::create_symlink(outside, home / "escape");
    std::filesystem::create_symlink(home / ".local", home / "local-link");
    std::filesystem::create_symlink(root.path().toStdString(), home / "up");
    std::filesystem::create_directories(home / ".local/share/lutris");
    std::filesystem::create_symlink(outside / "nowhere", home / "Games/dangling");

    EXPECT_EQ(verdict(check_game_folder((home / "Games/quake").native(), home)), "allowed");
    // Another disk behind a link: the user's own folder there may go.
    auto behind_link = check_game_folder((home / "escape/victim").native(), home);
    ASSERT_EQ(verdict(behind_link), "allowed");
    EXPECT_EQ(std::get<CheckedGameFolder>(behind_link).resolved(), outside / "victim");
    EXPECT_EQ(
        verdict(check_game_folder((home / "local-link/share").native(), home)),
        "it holds the Lutris client's data (it leads to " + (home / ".local/share").native() + ")");
    EXPECT_EQ(verdict(check_game_folder((home / "up/home").native(), home)),
              "it is the home folder (it leads to " + home.native() + ")");
    // The folder itself being a link is fine: it is removed as a link.
    std::filesystem::create_symlink(outside / "victim", home / "Games/linked");
    EXPECT_EQ(verdict(check_game_folder((home / "Games/linked").native(), home)), "allowed");
    // Nothing to delete where nothing is, whatever the place: only the row goes.
    for (const std::filesystem::path& gone :
         {home / "Games/gone", home / "Games/dangling", home / "Games/quake/x/y",
          std::filesystem::path("/usr/share/vorel-no-such-game"), outside / "gone"})
        EXPECT_EQ(verdict(check_game_folder(gone.native(), home)), "nothing there") << gone;
}

TEST(LutrisGameFolder, RemovalNeverFollowsLinks) {
    QTemporaryDir root;
    const std::filesystem::path base = root.path().toStdString();
    std::filesystem::create_directories(base / "keep/inner");
    QFile kept(QString::fromStdString((base / "keep/inner/file").string()));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.close();
    std::filesystem::create_directories(base / "game/data/deeper");
    std::filesystem::create_symlink(base / "keep", base / "game/data/link-to-keep");
    std::filesystem::create_symlink(base / "keep/inner/file", base / "game/data/deeper/file-link");
    std::filesystem::create_symlink(base / "keep", base / "folder-link");

    const auto remove = [&](const char* name) {
        auto check = check_game_folder((base / name).native(), base);
        auto* folder = std::get_if<CheckedGameFolder>(&check);
        return folder ? folder->remove().value_or("removed") : verdict(check);
    };
    EXPECT_EQ(remove("game"), "removed");
    EXPECT_FALSE(std::filesystem::exists(base / "game"));
    EXPECT_EQ(remove("folder-link"), "removed");
    EXPECT_FALSE(std::filesystem::is_symlink(base / "folder-link"));
    EXPECT_TRUE(std::filesystem::exists(base / "keep/inner/file"));

    QFile plain(QString::fromStdString((base / "plain").string()));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_EQ(remove("plain"), "Not a directory");
    EXPECT_TRUE(std::filesystem::exists(base / "plain"));
}

// Checked, then swapped: the deletion acts on the folder that was checked or on nothing.
TEST(LutrisGameFolder, AFolderSwappedAfterTheCheckIsNotDeleted) {
    QTemporaryDir root;
    const std::filesystem::path base = root.path().toStdString();
    std::filesystem::create_directories(base / "Games/quake");
    std::filesystem::create_directories(base / "Documents/letters");
    auto check = check_game_folder((base / "Games/quake").native(), base);
    ASSERT_EQ(verdict(check), "allowed");
    std::filesystem::rename(base / "Games/quake", base / "Games/quake-moved");
    std::filesystem::create_symlink(base / "Documents", base / "Games/quake");
    EXPECT_EQ(std::get<CheckedGameFolder>(check).remove().value_or("removed"),
              "it was replaced while it was being checked");
    EXPECT_TRUE(std::filesystem::exists(base / "Documents/letters"));

    // A parent swapped for a link: the held parent is still the checked one.
    std::filesystem::remove(base / "Games/quake");
    std::filesystem::rename(base / "Games/quake-moved", base / "Games/quake");
    auto again = check_game_folder((base / "Games/quake").native(), base);
    ASSERT_EQ(verdict(again), "allowed");
    std::filesystem::rename(base / "Games", base / "Games-moved");
    std::filesystem::create_symlink(base / "Documents", base / "Games");
    std::filesystem::create_directories(base / "Documents/quake/save");
    EXPECT_EQ(std::get<CheckedGameFolder>(again).remove().value_or("removed"), "removed");
    EXPECT_FALSE(std::filesystem::exists(base / "Games-moved/quake"));
    EXPECT_TRUE(std::filesystem::exists(base / "Documents/quake/save"));
}

// A private mount namespace for this test process, so that a test can mount without touching
// the machine; false where mounting is not allowed.
bool private_mounts() {
    return ::unshare(CLONE_NEWNS) == 0 &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Outside the home folder a mount point is a whole file system, never a game folder; inside a
// game folder one is never entered.
TEST(LutrisGameFolder, MountPointsAreNeitherDeletedNorEntered) {
    if (!private_mounts())
        GTEST_SKIP() << "no private mount namespace here";
    QTemporaryDir root;
    const std::filesystem::path base = root.path().toStdString();
    const std::filesystem::path home = base / "home";
    std::filesystem::create_directories(home / "Games/quake/disk");
    std::filesystem::create_directories(base / "disk");
    std::filesystem::create_directories(base / "bound");
    ASSERT_EQ(::mount("vorel-test", (base / "disk").c_str(), "tmpfs", 0, nullptr), 0);
    ASSERT_EQ(
        ::mount((home / "Games").c_str(), (base / "bound").c_str(), nullptr, MS_BIND, nullptr), 0);
    std::filesystem::create_directories(base / "disk/Games/doom");
    std::filesystem::create_directories(base / "disk/keep");
    ASSERT_EQ(::mount((base / "disk/keep").c_str(), (home / "Games/quake/disk").c_str(), nullptr,
                      MS_BIND, nullptr),
              0);
    QFile kept(QString::fromStdString((base / "disk/keep/file").native()));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.close();

    EXPECT_EQ(verdict(check_game_folder((base / "disk").native(), home)),
              "it is outside the home folder and a mount point");
    EXPECT_EQ(verdict(check_game_folder((base / "bound").native(), home)),
              "it is outside the home folder and a mount point");
    // Below the mount point is the user's own folder on that disk.
    EXPECT_EQ(verdict(check_game_folder((base / "disk/Games/doom").native(), home)), "allowed");

    auto quake = check_game_folder((home / "Games/quake").native(), home);
    ASSERT_EQ(verdict(quake), "allowed");
    EXPECT_EQ(std::get<CheckedGameFolder>(quake).remove().value_or("removed"),
              "Device or resource busy");
    EXPECT_TRUE(std::filesystem::exists(base / "disk/keep/file"));
    ::umount((home / "Games/quake/disk").c_str());
    ::umount((base / "bound").c_str());
    ::umount((base / "disk").c_str());
}

}  // namespace
