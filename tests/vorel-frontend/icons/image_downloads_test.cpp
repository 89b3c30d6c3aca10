// The window's picture downloads against servers that misbehave as real ones do: every download
// ends within its limits, only a few run at a time, and a page's downloads stop with the page.

#include <gtest/gtest.h>

#include <QCoroTask>
#include <memory>
#include <optional>
#include <vector>

#include "tests/support/http_test_server.h"
#include "tests/vorel-frontend/icons/icon_fixtures.h"
#include "tests/vorel-frontend/wait.h"
#include "vorel-frontend/common/download_scope.h"
#include "vorel-frontend/icons/download_slots.h"
#include "vorel-frontend/icons/remote_icon.h"

namespace vorel::test {
namespace {

using namespace frontend::icons;
using frontend::DownloadScope;
using frontend::RawIcon;

// The outcome of one download once it has ended.
using Outcome = std::shared_ptr<std::optional<std::optional<RawIcon>>>;

QCoro::Task<> run_download(QString url, DownloadLimits limits, DownloadScope scope,
                           Outcome outcome) {
    auto download = download_image(std::move(url), QSize(64, 64), limits, std::move(scope));
    *outcome = co_await std::move(download);
}

class ImageDownloads : public ::testing::Test {
protected:
    void SetUp() override { DownloadSlots::shared().set_limits(2, 3); }
    void TearDown() override {
        DownloadSlots::shared().set_limits(DownloadSlots::kDefaultPerServer,
                                           DownloadSlots::kDefaultInAll);
    }

    Outcome start(const QString& path, DownloadScope scope = {}, DownloadLimits limits = {}) {
        auto outcome = std::make_shared<std::optional<std::optional<RawIcon>>>();
        run_download(server.url(path), limits, std::move(scope), outcome);
        return outcome;
    }

    static bool ended(const std::vector<Outcome>& outcomes) {
        for (const Outcome& outcome : outcomes)
            if (!outcome->has_value())
                return false;
        return true;
    }

    static DownloadSlots& places() { return DownloadSlots::shared(); }

    HttpTestServer server;
};

HttpResponse png(int delay_ms = 0) {
    HttpResponse response;
    response.body = png_bytes(16, 16);
    response.delay_ms = delay_ms;
    return response;
}

// A server that sends a byte now and then never trips the stall limit; the total limit ends the
// download all the same, and its connection with it.
TEST_F(ImageDownloads, ATrickleEndsWithinTheTotalLimit) {
    HttpResponse trickle = png();
    trickle.trickle_ms = 50;
    trickle.without_length = true;  // the body never ends
    server.route("/trickle.png", trickle);

    DownloadLimits limits;
    limits.transfer_timeout = std::chrono::seconds(60);
    limits.total = std::chrono::milliseconds(300);
    const Outcome outcome = start("/trickle.png", {}, limits);
    ASSERT_TRUE(wait_until([&] { return outcome->has_value(); }, 15000));
    EXPECT_EQ(**outcome, std::nullopt);
    EXPECT_TRUE(wait_until([&] { return server.open_connections() == 0; }, 15000));
    EXPECT_EQ(places().running(), 0);
}

// Twenty pictures asked for at once: two go out, the rest wait their turn; when their page goes,
// the running ones are aborted, the waiting ones never ask, and no connection is left.
TEST_F(ImageDownloads, AFewRunAtATimeAndAllStopWithTheirPage) {
    HttpResponse held = png();
    held.held = true;
    server.route("/held.png", held);

    DownloadScope page;
    std::vector<Outcome> outcomes;
    for (int i = 0; i < 20; ++i)
        outcomes.push_back(start("/held.png", page));
    ASSERT_TRUE(wait_until([&] { return server.count("/held.png") == 2; }));
    EXPECT_EQ(places().running(), 2);
    EXPECT_EQ(places().waiting(), 18);
    EXPECT_LE(server.open_connections(), 2);

    page.cancel();
    ASSERT_TRUE(wait_until([&] { return ended(outcomes); }, 10000));
    for (const Outcome& outcome : outcomes)
        EXPECT_EQ(**outcome, std::nullopt);
    EXPECT_TRUE(wait_until([&] { return server.open_connections() == 0; }, 10000));
    EXPECT_EQ(server.count("/held.png"), 2);
    EXPECT_EQ(places().running(), 0);
    EXPECT_EQ(places().waiting(), 0);

    // A download asked for by a page that has gone never goes out.
    const Outcome late = start("/held.png", page);
    ASSERT_TRUE(wait_until([&] { return late->has_value(); }));
    EXPECT_EQ(**late, std::nullopt);
    EXPECT_EQ(server.count("/held.png"), 2);
}

// Another page's picture waits only for a free place, not for the page that holds them.
TEST_F(ImageDownloads, AWaitingDownloadGoesOutWhenAPlaceFrees) {
    HttpResponse held = png();
    held.held = true;
    server.route("/held.png", held);
    server.route("/icon.png", png());

    DownloadScope old_page;
    const std::vector<Outcome> stuck = {start("/held.png", old_page), start("/held.png", old_page)};
    ASSERT_TRUE(wait_until([&] { return places().running() == 2; }));
    const Outcome next = start("/icon.png");
    EXPECT_EQ(places().waiting(), 1);
    EXPECT_EQ(server.count("/icon.png"), 0);

    old_page.cancel();
    ASSERT_TRUE(wait_until([&] { return next->has_value(); }));
    ASSERT_TRUE(next->value());
    EXPECT_EQ(next->value()->width, 64u);
    EXPECT_TRUE(wait_until([&] { return ended(stuck); }));
    EXPECT_EQ(places().running(), 0);
}

// A server that holds its answers holds up only the pictures that come from it: another server's
// go out past them, up to the limit for all servers together.
TEST_F(ImageDownloads, ASlowServerHoldsUpOnlyItsOwnPictures) {
    HttpResponse held = png();
    held.held = true;
    server.route("/held.png", held);
    HttpTestServer other;
    HttpResponse other_held = png();
    other_held.held = true;
    other.route("/held.png", other_held);
    other.route("/icon.png", png());

    DownloadScope page;
    std::vector<Outcome> stuck;
    for (int i = 0; i < 5; ++i)
        stuck.push_back(start("/held.png", page));
    ASSERT_TRUE(wait_until([&] { return server.count("/held.png") == 2; }));
    EXPECT_EQ(places().waiting(), 3);

    // The other server's picture goes past the three waiting ones, and arrives.
    auto outcome = std::make_shared<std::optional<std::optional<RawIcon>>>();
    run_download(other.url("/icon.png"), {}, page, outcome);
    ASSERT_TRUE(wait_until([&] { return outcome->has_value(); }));
    ASSERT_TRUE(outcome->value());

    // Two from the other server, when three run in all: the second waits for a place.
    std::vector<Outcome> more;
    for (int i = 0; i < 2; ++i) {
        more.push_back(std::make_shared<std::optional<std::optional<RawIcon>>>());
        run_download(other.url("/held.png"), {}, page, more.back());
    }
    ASSERT_TRUE(wait_until([&] { return other.count("/held.png") == 1; }));
    EXPECT_EQ(places().running(), 3);
    EXPECT_EQ(places().waiting(), 4);
    other.release("/held.png");
    ASSERT_TRUE(wait_until([&] { return ended(more); }));
    EXPECT_EQ(other.count("/held.png"), 2);
    for (const Outcome& o : more)
        EXPECT_TRUE(o->value());
    EXPECT_EQ(server.count("/held.png"), 2);

    page.cancel();
    ASSERT_TRUE(wait_until([&] { return ended(stuck); }));
    EXPECT_TRUE(wait_until([&] { return server.open_connections() == 0; }));
}

}  // namespace
}  // namespace vorel::test
