// The Lutris catalogue against a loopback server standing in for the curated-list server and the
// Lutris web service, with a fixture database for the installed flags.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "libvorel/http_fetch.h"
#include "tests/support/http_test_server.h"
#include "tests/vorel-daemon/flatpak/flatpak_env.h"
#include "tests/vorel-daemon/log_capture.h"
#include "tests/vorel-daemon/lutris/lutris_fixture.h"
#include "vorel-daemon/providers/lutris/lutris.h"

namespace vorel::test {
namespace {

using daemon::providers::LutrisProvider;
using daemon::providers::lutris::CatalogEntry;
using daemon::providers::lutris::LutrisCatalog;
using vorel::http::kMaxAnswerBytes;
using namespace std::chrono_literals;

// A clock the test moves by hand.
struct ManualClock {
    std::shared_ptr<std::chrono::steady_clock::time_point> now =
        std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
    LutrisCatalog::Clock function() const {
        return [now = now] { return *now; };
    }
    void advance(std::chrono::duration<double> by) {
        *now += std::chrono::duration_cast<std::chrono::steady_clock::duration>(by);
    }
};

std::vector<std::string> ids(const std::vector<Package>& packages) {
    std::vector<std::string> out;
    for (const auto& p : packages)
        out.push_back(p.id + (p.installed ? " (installed)" : ""));
    return out;
}

class LutrisCatalogTest : public ::testing::Test {
protected:
    LutrisCatalog::Options options() {
        LutrisCatalog::Options o;
        o.endpoints = {server.base_url(), server.base_url()};
        o.clock = clock.function();
        return o;
    }
    TempEnv env;
    HttpTestServer server;
    ManualClock clock;
};

TEST_F(LutrisCatalogTest, ListsCuratedGamesWithInstalledFlagsAndScreenshots) {
    serve_list(
        server,
        "# curated games\n  quake  \ndoom:doom-gog\r\n\nmissing\nbroken\ndupe\nblank-name\n");
    serve_game(server, {"quake", game_record("Quake", "Fast", "https://lutris.test/q.png"),
                        screenshot_page({"//cdn.test/q1.jpg", "/media/q2.jpg"})});
    serve_game(server, {"doom", game_record("Doom", "Demons", ""), "<html>no gallery</html>"});
    serve_game(server, {"broken", R"({"name":"Broken","description":5})", ""});
    serve_game(server, {"dupe", R"({"name":"Shown","name":"Hidden"})", ""});
    serve_game(server,
               {"blank-name", R"({"name":null})", screenshot_page({"a", "b", "c", "d", "e", "f"})});
    // "missing" answers 404.
    make_pga_db(env.home() + "/.config/lutris/pga.db",
                {{"doom-gog", 1, "/x"}, {"quake", 0, "/y"}, {std::nullopt, 1, "/z"}});

    LutrisProvider provider(options());
    auto all = wait(provider.fetch_all());
    ASSERT_TRUE(all.ok()) << all.error().to_string();
    ASSERT_EQ(ids(all.value()),
              (std::vector<std::string>{"lutris:quake", "lutris:doom-gog (installed)",
                                        "lutris:blank-name"}));
    Package quake;
    quake.id = "lutris:quake";
    quake.name = "Quake";
    quake.description = "Fast";
    quake.provider = Provider::Lutris;
    quake.icon_url = "https://lutris.test/q.png";
    quake.screenshots = {"https://cdn.test/q1.jpg", "/media/q2.jpg"};
    EXPECT_EQ(all.value()[0], quake);
    EXPECT_EQ(all.value()[1].icon_url, "https://lutris.test/cover.jpg");  // no icon: cover art
    EXPECT_TRUE(all.value()[1].screenshots.empty());
    EXPECT_EQ(all.value()[2].name, "blank name");
    EXPECT_EQ(all.value()[2].screenshots.size(), 5u);
    // The record and page of "doom" are asked under its game slug.
    EXPECT_EQ(server.count("/api/games/doom"), 1);
    EXPECT_EQ(server.count("/games/doom/"), 1);
    EXPECT_EQ(server.count("/games/missing/"), 0);  // a failed record skips the page

    auto installed = wait(provider.list_installed());
    ASSERT_TRUE(installed.ok());
    EXPECT_EQ(ids(installed.value()), (std::vector<std::string>{"lutris:doom-gog (installed)"}));

    auto info = wait(provider.get_app_info("lutris:doom-gog"));
    ASSERT_TRUE(info.ok());
    ASSERT_TRUE(info.value().has_value());
    EXPECT_TRUE(info.value()->installed);
    auto unknown = wait(provider.get_app_info("lutris:doom"));
    ASSERT_TRUE(unknown.ok());
    EXPECT_FALSE(unknown.value().has_value());
    auto wrong = wait(provider.get_app_info("Lutris:quake"));
    ASSERT_FALSE(wrong.ok());
    EXPECT_EQ(wrong.error().to_string(), "Provider error: Invalid lutris package id: Lutris:quake");
    EXPECT_EQ(server.count("/lutris.txt"), 1);  // all of it from one build
}

TEST_F(LutrisCatalogTest, CatalogueIsKeptForOneHour) {
    serve_list(server, "quake\n");
    serve_game(server, {"quake", game_record("Quake", "", ""), ""});
    LutrisCatalog catalog(options());
    ASSERT_TRUE(wait(catalog.fetch_catalog()).ok());
    clock.advance(3599.9s);
    ASSERT_TRUE(wait(catalog.fetch_catalog()).ok());
    EXPECT_EQ(server.count("/lutris.txt"), 1);
    EXPECT_EQ(server.count("/api/games/quake"), 1);

    clock.advance(0.1s);  // 3600 s after the fill
    serve_game(server, {"quake", game_record("Quake II", "", ""), ""});
    auto rebuilt = wait(catalog.fetch_catalog());
    ASSERT_TRUE(rebuilt.ok());
    EXPECT_EQ(server.count("/lutris.txt"), 2);
    EXPECT_EQ(rebuilt.value().at(0).game.name, "Quake II");
}

// An expired catalogue is not served when the list cannot be fetched, and stays expired.
TEST_F(LutrisCatalogTest, FailedListKeepsTheStaleCatalogueAndRetries) {
    serve_list(server, "quake\n");
    serve_game(server, {"quake", game_record("Quake", "", ""), ""});
    LutrisCatalog catalog(options());
    ASSERT_TRUE(wait(catalog.fetch_catalog()).ok());
    clock.advance(2h);
    HttpResponse cut;
    cut.body = "quake\ndoom\n";
    cut.cut_after = 3;
    server.route("/lutris.txt", cut);
    auto failed = wait(catalog.fetch_catalog());
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().to_string().rfind("Provider error: Whitelist fetch: ", 0), 0u);
    HttpResponse binary;
    binary.body = QByteArray("quake\n\xff\xfe\n", 9);
    server.route("/lutris.txt", binary);
    failed = wait(catalog.fetch_catalog());
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().to_string().rfind("Provider error: Whitelist read: ", 0), 0u);
    EXPECT_EQ(server.count("/api/games/quake"), 1);
    // A list of comments only is a list: its empty catalogue is stored and fresh.
    serve_list(server, "# maintenance\n");
    auto empty = wait(catalog.fetch_catalog());
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty.value().empty());
    EXPECT_TRUE(wait(catalog.fetch_catalog()).ok());
    EXPECT_EQ(server.count("/lutris.txt"), 4);
}

// An answer that is not the list is no list: the server's error pages, its rate limit and a
// portal's page in the list's place fail the call as an unreachable server does, and nothing
// is asked of the web service for their lines. The last good catalogue stays, and once the
// server is back the next call has the list.
TEST_F(LutrisCatalogTest, ListServerErrorsAreFailuresNotLists) {
    serve_list(server, "quake\n");
    serve_game(server, {"quake", game_record("Quake", "", ""), ""});
    LutrisCatalog catalog(options());
    ASSERT_TRUE(wait(catalog.fetch_catalog()).ok());

    HttpResponse portal = error_page(200);  // a captive portal: its page, with a success
    HttpResponse untyped;
    untyped.body = "\n  <html><body>Maintenance</body></html>\n";
    HttpResponse comment_page = error_page(500);
    comment_page.headers = {{"Content-Type", "text/plain"}};
    comment_page.body = "# maintenance\n";  // read as a list, it held no game at all
    const struct {
        HttpResponse answer;
        std::string error;
    } cases[] = {
        {error_page(503), "Whitelist fetch: the server answered 503 Service Unavailable"},
        {comment_page, "Whitelist fetch: the server answered 500 Internal Server Error"},
        {throttled(60), "Whitelist fetch: the server answered 429 Too Many Requests"},
        {error_page(404), "Whitelist fetch: the server answered 404 Not Found"},
        {portal, "Whitelist read: the server sent a web page instead of the curated list"},
        {untyped, "Whitelist read: the server sent a web page instead of the curated list"},
    };
    for (const auto& c : cases) {
        clock.advance(2h);
        server.route("/lutris.txt", c.answer);
        const auto before = server.requests().size();
        auto failed = wait(catalog.fetch_catalog());
        ASSERT_FALSE(failed.ok()) << c.error;
        EXPECT_EQ(failed.error().to_string(), "Provider error: " + c.error);
        EXPECT_EQ(server.requests().size(), before + 1) << c.error;  // the list alone

        // Stale, so the next call asks again, and has the list once the server is back.
        serve_list(server, "quake\ndoom\n");
        serve_game(server, {"doom", game_record("Doom", "", ""), ""});
        auto back = wait(catalog.fetch_catalog());
        ASSERT_TRUE(back.ok()) << c.error;
        ASSERT_EQ(back.value().size(), 2u) << c.error;
        EXPECT_EQ(back.value()[1].game.name, "Doom");
        serve_list(server, "quake\n");
    }
}

TEST_F(LutrisCatalogTest, GameFailuresDropOnlyThatGame) {
    serve_list(server, "gone\nbroken\nfine\n");
    serve_game(server, {"broken", "[1,2]", ""});
    serve_game(server, {"fine", game_record("Fine", "", ""), ""});
    LutrisCatalog catalog(options());
    auto status = wait(catalog.fetch_game("gone"));
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().to_string(), "Provider error: Games API 404 Not Found for gone");
    auto parse = wait(catalog.fetch_game("broken"));
    ASSERT_FALSE(parse.ok());
    EXPECT_EQ(
        parse.error().to_string(),
        "Provider error: Game parse broken: invalid type: sequence, expected struct LutrisGame");
    auto all = wait(catalog.fetch_catalog());
    ASSERT_TRUE(all.ok());
    ASSERT_EQ(all.value().size(), 1u);
    EXPECT_EQ(all.value()[0].installer_slug, "fine");

    // Over HTTP/2 no reason phrase arrives: the code's standard phrase stands in.
    HttpResponse bare;
    bare.status = 404;
    bare.without_reason = true;
    server.route("/api/games/bare", bare);
    auto unnamed = wait(catalog.fetch_game("bare"));
    ASSERT_FALSE(unnamed.ok());
    EXPECT_EQ(unnamed.error().to_string(), "Provider error: Games API 404 Not Found for bare");
}

// A game the web service cannot answer for right now (its rate limit, an error page, a page in
// the record's place, an answer cut short) keeps what the last good catalogue held for it, and
// so does a game page that fails for its screenshots. Both are asked for again at the next call,
// alone, and the catalogue has the new answers as soon as the service gives them.
TEST_F(LutrisCatalogTest, GameErrorsKeepTheLastGoodGameAndAreAskedAgain) {
    HttpResponse cut;
    cut.body = QByteArray::fromStdString(game_record("Quake III", "", ""));
    cut.cut_after = 5;
    const struct {
        const char* name;
        HttpResponse record;
    } failures[] = {
        {"rate limit", throttled(30)},
        {"error page", error_page(503)},
        {"web page in the record's place", error_page(200)},
        {"answer cut short", cut},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.name);
        HttpTestServer service;
        LutrisCatalog::Options o = options();
        o.endpoints = {service.base_url(), service.base_url()};
        serve_list(service, "quake\ndoom\n");
        serve_game(service,
                   {"quake", game_record("Quake", "", ""), screenshot_page({"//cdn.test/q1.jpg"})});
        serve_game(service,
                   {"doom", game_record("Doom", "", ""), screenshot_page({"//cdn.test/d1.jpg"})});
        LutrisCatalog catalog(o);
        ASSERT_TRUE(wait(catalog.fetch_catalog()).ok());

        // Past the hour the service is in trouble for quake's record and doom's page.
        clock.advance(2h);
        service.route("/api/games/quake", failure.record);
        HttpResponse doom;
        doom.body = QByteArray::fromStdString(game_record("Doom II", "", ""));
        service.route("/api/games/doom", doom);
        service.route("/games/doom/", error_page(503));
        auto troubled = wait(catalog.fetch_catalog());
        ASSERT_TRUE(troubled.ok());
        ASSERT_EQ(troubled.value().size(), 2u);
        EXPECT_EQ(troubled.value()[0].game.name, "Quake");
        EXPECT_EQ(troubled.value()[0].screenshots,
                  std::vector<std::string>{"https://cdn.test/q1.jpg"});
        EXPECT_EQ(troubled.value()[1].game.name, "Doom II");
        EXPECT_EQ(troubled.value()[1].screenshots,
                  std::vector<std::string>{"https://cdn.test/d1.jpg"});

        // Within the hour the next call asks for those two again, and for nothing else.
        auto again = wait(catalog.fetch_catalog());
        ASSERT_TRUE(again.ok());
        EXPECT_EQ(again.value(), troubled.value());
        EXPECT_EQ(service.count("/lutris.txt"), 2);
        EXPECT_EQ(service.count("/api/games/quake"), 3);
        EXPECT_EQ(service.count("/games/quake/"), 1);
        EXPECT_EQ(service.count("/api/games/doom"), 3);
        EXPECT_EQ(service.count("/games/doom/"), 3);

        serve_game(service, {"quake", game_record("Quake II", "", ""),
                             screenshot_page({"//cdn.test/q2.jpg"})});
        serve_game(service, {"doom", game_record("Doom II", "", ""),
                             screenshot_page({"//cdn.test/d2.jpg"})});
        auto back = wait(catalog.fetch_catalog());
        ASSERT_TRUE(back.ok());
        ASSERT_EQ(back.value().size(), 2u);
        EXPECT_EQ(back.value()[0].game.name, "Quake II");
        EXPECT_EQ(back.value()[0].screenshots, std::vector<std::string>{"https://cdn.test/q2.jpg"});
        EXPECT_EQ(back.value()[1].screenshots, std::vector<std::string>{"https://cdn.test/d2.jpg"});
        // Settled: the rest of the hour is served without a request.
        const auto asked = service.requests().size();
        auto served = wait(catalog.fetch_catalog());
        ASSERT_TRUE(served.ok());
        EXPECT_EQ(served.value(), back.value());
        EXPECT_EQ(service.requests().size(), asked);
    }
}

// An installed game whose record the service turned away at the first build is listed as soon as
// the service answers for it, not an hour later; its place in the list holds.
TEST_F(LutrisCatalogTest, InstalledGameTurnedAwayIsListedOnceTheServiceAnswers) {
    serve_list(server, "quake\ndoom:doom-gog\n");
    serve_game(server, {"quake", game_record("Quake", "", ""), ""});
    serve_game(server, {"doom", game_record("Doom", "", ""), ""});
    server.route("/api/games/doom", throttled(120));
    make_pga_db(env.home() + "/.config/lutris/pga.db", {{"doom-gog", 1, "/x"}, {"quake", 1, "/y"}});
    LogCapture log("vorel_daemon::providers::lutris");
    LutrisProvider provider(options());

    for (int call = 0; call < 2; ++call) {
        auto installed = wait(provider.list_installed());
        ASSERT_TRUE(installed.ok());
        EXPECT_EQ(ids(installed.value()), std::vector<std::string>{"lutris:quake (installed)"});
    }
    EXPECT_EQ(log.lines_with("Failed to fetch game info for doom"),
              std::vector<std::string>(2,
                                       "Failed to fetch game info for doom: Provider error: "
                                       "Games API 429 Too Many Requests for doom"));

    serve_game(server, {"doom", game_record("Doom", "", ""), ""});
    auto installed = wait(provider.list_installed());
    ASSERT_TRUE(installed.ok());
    EXPECT_EQ(ids(installed.value()), (std::vector<std::string>{"lutris:quake (installed)",
                                                                "lutris:doom-gog (installed)"}));
    auto info = wait(provider.get_app_info("lutris:doom-gog"));
    ASSERT_TRUE(info.ok());
    ASSERT_TRUE(info.value().has_value());
    EXPECT_EQ(info.value()->name, "Doom");
    EXPECT_EQ(server.count("/lutris.txt"), 1);
    EXPECT_EQ(server.count("/api/games/quake"), 1);
    EXPECT_EQ(server.count("/api/games/doom"), 3);
}

// However large an answer, at most a few MiB of it are held; a larger one is a failed fetch.
TEST_F(LutrisCatalogTest, AnswersAreCapped) {
    LutrisCatalog catalog(options());
    for (bool announced : {true, false}) {
        HttpResponse big;
        big.body = QByteArray::fromStdString(game_record("Big", "", "")) +
                   QByteArray(kMaxAnswerBytes, ' ');
        big.without_length = !announced;
        server.route("/api/games/big", big);
        auto game = wait(catalog.fetch_game("big"));
        ASSERT_FALSE(game.ok()) << announced;
        EXPECT_EQ(game.error().to_string(),
                  "Provider error: Game fetch big: the answer is larger than 4 MiB")
            << announced;

        HttpResponse list;
        list.body = "big\n" + QByteArray(kMaxAnswerBytes, '#');
        list.without_length = !announced;
        server.route("/lutris.txt", list);
        auto catalogue = wait(catalog.fetch_catalog());
        ASSERT_FALSE(catalogue.ok()) << announced;
        EXPECT_EQ(catalogue.error().to_string(),
                  "Provider error: Whitelist fetch: the answer is larger than 4 MiB")
            << announced;
    }
    // A page that large gives no screenshots; the record still counts.
    serve_list(server, "paged\n");
    HttpResponse page;
    page.body = QByteArray::fromStdString(screenshot_page({"//cdn.test/1.jpg"})) +
                QByteArray(kMaxAnswerBytes, ' ');
    serve_game(server, {"paged", game_record("Paged", "", ""), ""});
    server.route("/games/paged/", page);
    auto all = wait(catalog.fetch_catalog());
    ASSERT_TRUE(all.ok());
    ASSERT_EQ(all.value().size(), 1u);
    EXPECT_TRUE(all.value()[0].screenshots.empty());
}

// A curated line with a control character inside names no game: it reaches neither the
// service nor the log, where it could forge a line or send a terminal escape.
TEST_F(LutrisCatalogTest, FailedGameIsLoggedOnOneLine) {
    serve_list(server, "evil\x1b]0;owned\x07\rFAKE LINE\nplain\n");
    LogCapture log("vorel_daemon::providers::lutris");
    LutrisCatalog catalog(options());
    ASSERT_TRUE(wait(catalog.fetch_catalog()).ok());
    EXPECT_EQ(log.lines_with("Failed to fetch game info"),
              std::vector<std::string>{
                  "Failed to fetch game info for plain: Provider error: Games API 404 Not Found "
                  "for plain"});
}

TEST_F(LutrisCatalogTest, SlugsAreSentAsOneEncodedPathSegment) {
    serve_list(server, "a b/..?x#y\n..\n.\n");
    LutrisCatalog catalog(options());
    ASSERT_TRUE(wait(catalog.fetch_catalog()).ok());
    QStringList targets;
    for (const auto& r : server.requests())
        targets << QString::fromUtf8(r.target);
    // A slug of dots only cannot be one segment (the address would climb a folder): not asked.
    EXPECT_EQ(targets, (QStringList{"/lutris.txt", "/api/games/a%20b%2F..%3Fx%23y"}));
    auto dots = wait(catalog.fetch_game(".."));
    ASSERT_FALSE(dots.ok());
    EXPECT_EQ(dots.error().to_string(),
              "Provider error: Game fetch ..: not a valid http or https address");
}

// Games are fetched a few at a time; however they finish, the list order holds.
TEST_F(LutrisCatalogTest, ConcurrentFetchesKeepListOrder) {
    std::string list;
    for (int i = 0; i < 12; ++i) {
        const std::string slug = "game-" + std::to_string(i);
        list += slug + "\n";
        ServedGame game{slug, game_record("Game " + std::to_string(i), "", ""), ""};
        game.delay_ms = (12 - i) * 15;  // the first answers last
        serve_game(server, game);
    }
    serve_list(server, list);
    LutrisCatalog catalog(options());
    auto all = wait(catalog.fetch_catalog());
    ASSERT_TRUE(all.ok());
    ASSERT_EQ(all.value().size(), 12u);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(all.value()[i].game.name, "Game " + std::to_string(i));
}

// Callers that ask while the catalogue is being rebuilt share that rebuild.
TEST_F(LutrisCatalogTest, CallersDuringARebuildShareIt) {
    ServedGame game{"quake", game_record("Quake", "", ""), ""};
    game.delay_ms = 100;
    serve_game(server, game);
    serve_list(server, "quake\n");
    LutrisCatalog catalog(options());
    auto first_task = catalog.fetch_catalog();
    auto second_task = catalog.fetch_catalog();
    auto first = wait(std::move(first_task));
    auto second = wait(std::move(second_task));
    ASSERT_TRUE(first.ok());
    ASSERT_TRUE(second.ok());
    ASSERT_EQ(second.value().size(), 1u);
    EXPECT_EQ(second.value()[0].game.name, "Quake");
    EXPECT_EQ(server.count("/lutris.txt"), 1);
    EXPECT_EQ(server.count("/api/games/quake"), 1);
}

// A server that takes the connection and never answers cannot hold a rebuild beyond the limits.
TEST_F(LutrisCatalogTest, StalledServerIsGivenUpOn) {
    HttpResponse stalled;
    stalled.delay_ms = 600000;
    server.route("/lutris.txt", stalled);
    LutrisCatalog::Options o = options();
    o.limits.quiet = 300ms;
    LutrisCatalog catalog(o);
    auto failed = wait(catalog.fetch_catalog());
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().to_string(),
              "Provider error: Whitelist fetch: no data from the server for 300 milliseconds");

    serve_list(server, "slow\nfast\n");
    ServedGame slow{"slow", game_record("Slow", "", ""), ""};
    slow.delay_ms = 600000;
    serve_game(server, slow);
    serve_game(server, {"fast", game_record("Fast", "", ""), ""});
    auto partial = wait(catalog.fetch_catalog());
    ASSERT_TRUE(partial.ok());
    ASSERT_EQ(partial.value().size(), 1u);
    EXPECT_EQ(partial.value()[0].installer_slug, "fast");

    // A server that trickles is stopped by the limit on the whole exchange.
    HttpResponse trickle;
    trickle.body = QByteArray(4000, 'x');
    trickle.bytes_per_second = 200;
    server.route("/api/games/fast", trickle);
    o.limits.total = 500ms;
    LutrisCatalog strict(o);
    auto timed = wait(strict.fetch_game("fast"));
    ASSERT_FALSE(timed.ok());
    EXPECT_EQ(timed.error().to_string(),
              "Provider error: Game fetch fast: no complete answer within 500 milliseconds");
}

}  // namespace
}  // namespace vorel::test
