// The pure pieces of the Lutris source: the curated list, game records, packages, game pages,
// service addresses and the game-folder safety rule.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <filesystem>

#include "tests/support/temp_env.h"
#include "vorel-daemon/providers/lutris_endpoints.h"
#include "vorel-daemon/providers/lutris_game.h"
#include "vorel-daemon/providers/lutris_game_folder.h"
#include "vorel-daemon/providers/lutris_package.h"
#include "vorel-daemon/providers/lutris_screenshots.h"
#include "vorel-daemon/providers/lutris_whitelist.h"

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

TEST(LutrisGameFolder, OnlyFoldersStrictlyInsideHomeMayBeDeleted) {
    const std::filesystem::path home = "/home/ann";
    struct Case {
        const char* folder;
        const char* refusal;  // empty: allowed
    };
    const Case cases[] = {
        {"/home/ann/Games/quake", ""},
        {"/home/ann/Games/quake/", ""},
        {"/home/ann/quake", ""},
        {"/home/ann", "it is not inside the home folder"},
        {"/home/ann/", "it is not inside the home folder"},
        {"/", "it is not inside the home folder"},
        {"/home", "it is not inside the home folder"},
        {"/home/annex/game", "it is not inside the home folder"},
        {"/usr/share/games", "it is not inside the home folder"},
        {"Games/quake", "it is not an absolute path"},
        {"~/Games/quake", "it is not an absolute path"},
        {"/home/ann/Games/../..", "it is not a normalised path"},
        {"/home/ann/./Games", "it is not a normalised path"},
        {"/home//ann/Games", "it is not a normalised path"},
        {"/home/ann/Games//quake", "it is not a normalised path"},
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

TEST(LutrisGameFolder, ResolvedParentsAreCheckedToo) {
    QTemporaryDir root;
    const std::filesystem::path home = root.filePath("home").toStdString();
    const std::filesystem::path outside = root.filePath("outside").toStdString();
    std::filesystem::create_directories(home / "Games");
    std::filesystem::create_directories(outside / "victim");
    std::filesystem::create_symlink(outside, home / "escape");
    std::filesystem::create_symlink(home / ".local", home / "local-link");
    std::filesystem::create_directories(home / ".local/share/lutris");

    EXPECT_EQ(refuse_game_folder((home / "Games/quake").string(), home), std::nullopt);
    EXPECT_EQ(refuse_game_folder((home / "escape/victim").string(), home).value_or(""),
              "it is not inside the home folder");
    EXPECT_EQ(refuse_game_folder((home / "local-link/share").string(), home).value_or(""),
              "it holds the Lutris client's data");
    // The folder itself being a link is fine: it is removed as a link.
    std::filesystem::create_symlink(outside / "victim", home / "Games/linked");
    EXPECT_EQ(refuse_game_folder((home / "Games/linked").string(), home), std::nullopt);
}

TEST(LutrisGameFolder, RemovalNeverFollowsLinks) {
    QTemporaryDir root;
    const std::filesystem::path base = root.path().toStdString();
    std::filesystem::create_directories(base / "keep/inner");
    QFile kept(QString::fromStdString((base / "keep/inner/file").string()));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.close();
    std::filesystem::create_directories(base / "game/data");
    std::filesystem::create_symlink(base / "keep", base / "game/data/link-to-keep");
    std::filesystem::create_symlink(base / "keep", base / "folder-link");

    EXPECT_FALSE(remove_game_folder(base / "game"));
    EXPECT_FALSE(std::filesystem::exists(base / "game"));
    EXPECT_FALSE(remove_game_folder(base / "folder-link"));
    EXPECT_FALSE(std::filesystem::is_symlink(base / "folder-link"));
    EXPECT_TRUE(std::filesystem::exists(base / "keep/inner/file"));

    QFile plain(QString::fromStdString((base / "plain").string()));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_EQ(remove_game_folder(base / "plain"), std::make_error_code(std::errc::not_a_directory));
    EXPECT_TRUE(std::filesystem::exists(base / "plain"));
}

}  // namespace
