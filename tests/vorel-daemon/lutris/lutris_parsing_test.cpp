// The pure pieces of the Lutris source: the curated list, game records, packages, game pages and
// service addresses.
#include <gtest/gtest.h>

#include "tests/support/temp_env.h"
#include "vorel-daemon/providers/lutris/endpoints.h"
#include "vorel-daemon/providers/lutris/game.h"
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

// What a server sends in the list's place when it is in trouble: a web page, known by its type
// or by the markup it opens with. A list that merely holds a "<" further on is still a list.
TEST(LutrisWhitelist, WebPagesAreToldFromLists) {
    struct Case {
        const char* content_type;
        const char* body;
        bool page;
    };
    const Case cases[] = {
        {"text/html", "quake\n", true},
        {"Text/HTML; charset=UTF-8", "quake\n", true},
        {" application/xhtml+xml ", "quake\n", true},
        {"", "<!DOCTYPE html>\n<html></html>", true},
        {"text/plain", "\xEF\xBB\xBF \r\n\t<html>", true},
        {"text/plain", "# games\nquake\n<b>\n", false},
        {"text/plain; charset=utf-8", "quake\ndoom:doom-gog\n", false},
        {"", "", false},
        {"text/htmlx", "quake", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_web_page(c.content_type, c.body), c.page)
            << c.content_type << " | " << ::testing::PrintToString(c.body);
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

}  // namespace
