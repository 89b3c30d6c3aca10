// The detail page loader with a catalogue tree in a temporary home, the scripted daemon, and the
// loopback server standing in for the Flathub web API and the screenshot hosts.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/libvorel/appstream_fixtures.h"
#include "tests/vorel-frontend/loader_fixture.h"
#include "vorel-frontend/bus/daemon_session.h"
#include "vorel-frontend/icons/download_slots.h"
#include "vorel-frontend/pages/detail/detail_loader.h"
#include "vorel-frontend/pages/detail/detail_page.h"
#include "vorel-frontend/pages/detail/flathub_verification.h"
#include "vorel-frontend/pages/detail/screenshots.h"
#include "vorel-frontend/transactions/transaction_list.h"

namespace vorel::test {
namespace {

namespace fs = std::filesystem;
namespace fx = appstream_fixtures;
using frontend::AppDetailData;
using frontend::SharedTransactions;
using frontend::TransactionList;
namespace packages = frontend::packages;

const char* const kVerified = R"({"metadata":{"flathub::verification::verified":true}})";

class DetailLoader : public LoaderFixture {
protected:
    void SetUp() override {
        LoaderFixture::SetUp();
        env.set("VOREL_FLATHUB_API", server.base_url().toUtf8());
        tracked = std::make_shared<frontend::Locked<TransactionList>>();
    }

    fs::path user_root() const {
        return env.home().toStdString() + "/.local/share/flatpak/appstream";
    }

    void write_catalogue(const std::string& xml) { fx::write_gz(user_root(), "flathub", xml); }

    void cache_icon(const std::string& app_id, int size) {
        const QByteArray png = image_bytes(size, size);
        fx::write_file(fx::active_dir(user_root(), "flathub") / "icons/128x128" / (app_id + ".png"),
                       std::string_view(png.constData(), png.size()));
    }

    QCoro::Task<> open(const QString& id, std::optional<VorelDaemonProxy> with) {
        window->page<DetailPage>().loading = true;
        return packages::load_detail(id, tracked, weak(), std::move(with));
    }

    AppDetailData open_and_wait(const QString& id, std::optional<VorelDaemonProxy> with) {
        open(id, std::move(with));
        EXPECT_TRUE(wait_until([&] { return !window->page<DetailPage>().loading.value(); }));
        return window->page<DetailPage>().detail.value();
    }

    int api_requests(const QString& id) const { return server.count("/api/v2/appstream/" + id); }

    HttpTestServer server;
    SharedTransactions tracked;
};

Package flatpak_package(const std::string& id, const std::string& name, const std::string& remote,
                        bool installed = false) {
    Package p = make_package(id, name, Provider::Flatpak, installed);
    p.remote = remote;
    return p;
}

TEST_F(DetailLoader, FlathubApplicationWithEntryScreenshotsAndBadge) {
    write_catalogue(fx::collection({fx::component("org.gnome.Calculator", R"(
        <summary>Perform calculations</summary>
        <icon type="cached">calc.png</icon>
        <content_rating type="oars-1.1"><content_attribute id="violence-cartoon">mild</content_attribute>
          <content_attribute id="violence-realistic">intense</content_attribute></content_rating>
        <project_license>GPL-3.0+</project_license>
        <url type="donation">https://donate.example.org/</url>
        <url type="homepage">https://apps.gnome.org/Calculator</url>)")}));
    cache_icon("org.gnome.Calculator", 128);

    server.route("/shots/wide.png", respond(200, image_bytes(1248, 702)));
    server.route("/shots/broken.png", respond(200, "not an image"));
    server.route("/shots/long.jpg", respond(200, image_bytes(2000, 500, "JPEG")));
    server.route("/shots/small.png", respond(200, image_bytes(300, 200)));
    server.route("/api/v2/appstream/org.gnome.Calculator", respond(200, kVerified));

    Package found = flatpak_package("org.gnome.Calculator", "GNOME Calculator", "flathub");
    found.version = "45.0";
    for (const char* path :
         {"/shots/wide.png", "/shots/broken.png", "/shots/long.jpg", "/shots/small.png"})
        found.screenshots.push_back(server.url(path).toStdString());
    // The catalogue names the application "org.gnome.Calculator name": that is what is searched.
    daemon->search_replies["org.gnome.Calculator name"] = json_of({found});
    Package installed = found;
    installed.installed = true;
    daemon->installed_reply = json_of({installed});

    const AppDetailData d = open_and_wait("org.gnome.Calculator", proxy);
    EXPECT_EQ(daemon->calls_of("Search"), QStringList{"org.gnome.Calculator name"});
    EXPECT_EQ(daemon->calls_of("ListInstalled").size(), 1);
    EXPECT_EQ(d.name, "GNOME Calculator");
    EXPECT_EQ(d.short_name, "Calculator");
    EXPECT_EQ(d.summary, "Perform calculations");
    EXPECT_EQ(d.description, "");
    EXPECT_EQ(d.version, "45.0");
    EXPECT_EQ(d.license, "GPL-3.0+");
    EXPECT_EQ(d.homepage, "https://apps.gnome.org/Calculator");
    EXPECT_EQ(d.age_rating, "18+");
    EXPECT_EQ(d.flatpak_id, "org.gnome.Calculator");
    EXPECT_TRUE(d.flatpak_installed);
    EXPECT_TRUE(d.installed);
    EXPECT_EQ(d.icon.width(), 64);
    EXPECT_EQ(d.icon.height(), 64);
    EXPECT_FALSE(window->page<DetailPage>().busy.value());
    // The verified mark follows the page when the API has answered.
    ASSERT_TRUE(wait_until([&] { return window->page<DetailPage>().detail.value().verified; }));
    EXPECT_EQ(api_requests("org.gnome.Calculator"), 1);

    // The images follow later, fitted within 624 x 351, the undecodable one left out.
    ASSERT_TRUE(wait_until([&] { return window->page<DetailPage>().screenshots().size() == 3; }));
    const auto shots = window->page<DetailPage>().screenshots();
    EXPECT_EQ(shots.row(0)->image().size(), QSize(624, 351));
    EXPECT_EQ(shots.row(1)->image().size(), QSize(624, 156));
    EXPECT_EQ(shots.row(2)->image().size(), QSize(527, 351));
}

TEST_F(DetailLoader, BadgeByRemote) {
    daemon->search_replies["org.example.Fedora"] =
        json_of({flatpak_package("org.example.Fedora", "Fedora App", "fedora")});
    daemon->search_replies["org.example.Own"] =
        json_of({flatpak_package("org.example.Own", "Own App", "quenbyos")});
    daemon->search_replies["org.example.Plain"] =
        json_of({flatpak_package("org.example.Plain", "Plain", "flathub")});
    daemon->search_replies["org.example.Stringly"] =
        json_of({flatpak_package("org.example.Stringly", "Stringly", "flathub")});
    server.route("/api/v2/appstream/org.example.Stringly",
                 respond(200, R"({"metadata":{"flathub::verification::verified":"true"}})"));

    EXPECT_FALSE(open_and_wait("org.example.Fedora", proxy).verified);
    EXPECT_TRUE(open_and_wait("org.example.Own", proxy).verified);
    // Unknown to the API: a 404 page that is not JSON. The page shows unverified at once and
    // stays so once the API has answered.
    EXPECT_FALSE(open_and_wait("org.example.Plain", proxy).verified);
    ASSERT_TRUE(wait_until([&] { return api_requests("org.example.Plain") == 1; }));
    EXPECT_FALSE(open_and_wait("org.example.Stringly", proxy).verified);
    ASSERT_TRUE(wait_until([&] { return api_requests("org.example.Stringly") == 1; }));
    frontend::detail::FlathubApi api;
    api.base_url = server.base_url();
    EXPECT_FALSE(
        QCoro::waitFor(frontend::detail::check_flathub_verification("org.example.Stringly", api)));
    EXPECT_FALSE(window->page<DetailPage>().detail.value().verified);

    EXPECT_EQ(api_requests("org.example.Fedora"), 0);
    EXPECT_EQ(api_requests("org.example.Own"), 0);
    EXPECT_EQ(api_requests("org.example.Plain"), 1);
    EXPECT_EQ(api_requests("org.example.Stringly"), 2);
}

TEST_F(DetailLoader, VerificationQueryKeepsTheIdInItsSegment) {
    frontend::detail::FlathubApi api;
    api.base_url = server.base_url();
    const bool verified = QCoro::waitFor(
        frontend::detail::check_flathub_verification("org.example.App/../../x?y#z", api));
    EXPECT_FALSE(verified);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().front().target,
              "/api/v2/appstream/org.example.App%2F..%2F..%2Fx%3Fy%23z");
}

TEST_F(DetailLoader, StalledHostsDoNotHoldThePage) {
    // The API never answers within the time allowed: not verified, and the call returns.
    server.route("/api/v2/appstream/org.example.Slow", respond(200, kVerified, 15000));
    frontend::detail::FlathubApi api;
    api.base_url = server.base_url();
    api.transfer_timeout = std::chrono::milliseconds(300);
    bool done = false;
    bool verified = true;
    auto asking = [&]() -> QCoro::Task<> {
        auto call = frontend::detail::check_flathub_verification("org.example.Slow", api);
        verified = co_await std::move(call);
        done = true;
    };
    asking();
    ASSERT_TRUE(wait_until([&] { return done; }, 10000));
    EXPECT_FALSE(verified);

    // A screenshot host that stalls gives no image once the transfer times out.
    server.route("/shots/stalled.png", respond(200, image_bytes(100, 100), 15000));
    std::optional<std::optional<frontend::RawIcon>> shot;
    auto fetching = [&]() -> QCoro::Task<> {
        auto call = frontend::icons::load_screenshot(
            server.url("/shots/stalled.png"),
            frontend::icons::ScreenshotLimits{std::chrono::milliseconds(300)});
        shot = co_await std::move(call);
    };
    fetching();
    ASSERT_TRUE(wait_until([&] { return shot.has_value(); }, 10000));
    EXPECT_FALSE(shot->has_value());

    // The page itself is shown while its screenshots are still on their way.
    Package app = flatpak_package("org.example.Pics", "Pics", "elsewhere");
    app.screenshots = {server.url("/shots/stalled.png").toStdString()};
    daemon->search_replies["org.example.Pics"] = json_of({app});
    const AppDetailData d = open_and_wait("org.example.Pics", proxy);
    EXPECT_EQ(d.name, "Pics");
    EXPECT_TRUE(window->page<DetailPage>().screenshots().empty());
}

// The page shows as soon as the daemon has answered. The verified mark and an icon from the web
// follow when their servers answer, or never: a trickling API holds nothing.
TEST_F(DetailLoader, ThePageNeverWaitsForTheWeb) {
    HttpResponse trickle = respond(200, kVerified);
    trickle.trickle_ms = 1000;
    trickle.without_length = true;  // the body never ends
    server.route("/api/v2/appstream/org.example.Trickle", trickle);
    daemon->search_replies["org.example.Trickle"] =
        json_of({flatpak_package("org.example.Trickle", "Trickle", "flathub")});
    EXPECT_EQ(open_and_wait("org.example.Trickle", proxy).name, "Trickle");
    EXPECT_FALSE(window->page<DetailPage>().detail.value().verified);

    HttpResponse later = respond(200, kVerified);
    later.held = true;
    server.route("/api/v2/appstream/org.example.Later", later);
    daemon->search_replies["org.example.Later"] =
        json_of({flatpak_package("org.example.Later", "Later", "flathub")});
    EXPECT_FALSE(open_and_wait("org.example.Later", proxy).verified);
    ASSERT_TRUE(wait_until([&] { return api_requests("org.example.Later") == 1; }));
    server.release("/api/v2/appstream/org.example.Later");
    ASSERT_TRUE(wait_until([&] { return window->page<DetailPage>().detail.value().verified; }));

    HttpResponse icon = respond(200, image_bytes(256, 128));
    icon.held = true;
    server.route("/games/held.png", icon);
    Package game = make_package("lutris:held", "Held", Provider::Lutris);
    game.icon_url = server.url("/games/held.png").toStdString();
    daemon->search_replies["lutris:held"] = json_of({game});
    EXPECT_TRUE(open_and_wait("lutris:held", proxy).icon.is_empty());
    ASSERT_TRUE(wait_until([&] { return server.count("/games/held.png") == 1; }));
    server.release("/games/held.png");
    ASSERT_TRUE(
        wait_until([&] { return !window->page<DetailPage>().detail.value().icon.is_empty(); }));
    EXPECT_EQ(window->page<DetailPage>().detail.value().icon.height(), 32);
}

// However many screenshots the daemon lists, a few download at a time; leaving the page (or
// opening another) stops them all, and no connection is left. Settings, whose Back returns to the
// page, keeps them going.
TEST_F(DetailLoader, ScreenshotsGoAFewAtATimeAndStopWithThePage) {
    HttpResponse held = respond(200, image_bytes(64, 64));
    held.held = true;
    server.route("/shots/held.png", held);
    Package many = flatpak_package("org.example.Many", "Many", "elsewhere");
    for (int i = 0; i < 500; ++i)
        many.screenshots.push_back(server.url("/shots/held.png").toStdString());
    daemon->search_replies["org.example.Many"] = json_of({many});
    const int limit = frontend::icons::DownloadSlots::shared().limit();
    auto slots_idle = [] {
        const auto& places = frontend::icons::DownloadSlots::shared();
        return places.running() == 0 && places.waiting() == 0;
    };

    for (const PageId away : {PageId::Home, PageId::Search, PageId::Downloads}) {
        SCOPED_TRACE(static_cast<int>(away));
        const int asked = server.count("/shots/held.png");
        window->state().current_page = PageId::Detail;
        open_and_wait("org.example.Many", proxy);
        ASSERT_TRUE(wait_until([&] { return server.count("/shots/held.png") == asked + limit; }));
        EXPECT_LE(server.open_connections(), limit);
        window->state().current_page = PageId::Settings;
        drain_window_updates();
        EXPECT_EQ(frontend::icons::DownloadSlots::shared().running(), limit);

        window->state().current_page = away;
        ASSERT_TRUE(wait_until([&] { return server.open_connections() == 0 && slots_idle(); }));
        EXPECT_EQ(server.count("/shots/held.png"), asked + limit);
    }

    // A newer page stops the older one's downloads.
    window->state().current_page = PageId::Detail;
    open_and_wait("org.example.Many", proxy);
    ASSERT_TRUE(
        wait_until([&] { return frontend::icons::DownloadSlots::shared().running() == limit; }));
    daemon->search_replies["org.example.Other"] =
        json_of({flatpak_package("org.example.Other", "Other", "elsewhere")});
    open_and_wait("org.example.Other", proxy);
    ASSERT_TRUE(wait_until([&] { return server.open_connections() == 0 && slots_idle(); }));
    EXPECT_TRUE(window->page<DetailPage>().screenshots().empty());
}

TEST_F(DetailLoader, SupersededRequestIsDropped) {
    Package slow = flatpak_package("org.example.First", "First", "flathub");
    server.route("/shots/first.png", respond(200, image_bytes(64, 64)));
    slow.screenshots = {server.url("/shots/first.png").toStdString()};
    daemon->search_replies["org.example.First"] = json_of({slow});
    daemon->search_replies["org.example.Second"] =
        json_of({flatpak_package("org.example.Second", "Second", "quenbyos")});
    server.route("/api/v2/appstream/org.example.First", respond(200, kVerified, 1500));

    QCoro::Task<> first = open("org.example.First", proxy);
    const AppDetailData second = open_and_wait("org.example.Second", proxy);
    EXPECT_EQ(second.name, "Second");

    // The first request finishes later; its page and screenshots never replace the second's,
    // and, superseded, it asks the web for nothing more.
    ASSERT_TRUE(wait_until([&] { return first.isReady(); }));
    drain_window_updates();
    EXPECT_EQ(window->page<DetailPage>().detail.value().name, "Second");
    EXPECT_TRUE(window->page<DetailPage>().screenshots().empty());
    EXPECT_EQ(api_requests("org.example.First"), 0);
    EXPECT_EQ(server.count("/shots/first.png"), 0);
}

TEST_F(DetailLoader, WithoutDaemonTheCatalogueStillFillsThePage) {
    write_catalogue(fx::collection({fx::component("org.example.Offline", R"(
        <summary>Works offline</summary>
        <icon type="cached">offline.png</icon>
        <content_rating type="oars-1.1"/>
        <project_license>MIT</project_license>
        <url type="homepage">https://offline.example.org/</url>)")}));
    cache_icon("org.example.Offline", 48);

    const AppDetailData d = open_and_wait("org.example.Offline", std::nullopt);
    EXPECT_EQ(d.name, "org.example.Offline name");
    EXPECT_EQ(d.short_name, "Offline");
    EXPECT_EQ(d.summary, "Works offline");
    EXPECT_EQ(d.description, "Works offline");
    EXPECT_EQ(d.license, "MIT");
    EXPECT_EQ(d.homepage, "https://offline.example.org/");
    EXPECT_EQ(d.age_rating, "All ages");
    EXPECT_EQ(d.flatpak_id, "org.example.Offline");
    EXPECT_FALSE(d.installed);
    EXPECT_FALSE(d.verified);
    EXPECT_EQ(d.icon.width(), 64);
    EXPECT_TRUE(daemon->calls().isEmpty());
}

TEST_F(DetailLoader, LutrisGameIconFromItsAddressAndBusyFlag) {
    server.route("/games/quake.png", respond(200, image_bytes(256, 128)));
    Package game = make_package("lutris:quake", "Quake", Provider::Lutris, true);
    game.icon_url = server.url("/games/quake.png").toStdString();
    daemon->search_replies["lutris:quake"] = json_of({game});
    tracked->with([](TransactionList& list) {
        return list.begin("lutris:quake", "Quake", "remove", false, true);
    });

    open_and_wait("lutris:quake", proxy);
    // The game's icon follows the page.
    ASSERT_TRUE(
        wait_until([&] { return !window->page<DetailPage>().detail.value().icon.is_empty(); }));
    const AppDetailData d = window->page<DetailPage>().detail.value();
    EXPECT_EQ(d.lutris_id, "lutris:quake");
    EXPECT_TRUE(d.lutris_installed);
    EXPECT_EQ(d.flatpak_id, "");
    EXPECT_EQ(d.icon.width(), 64);
    EXPECT_EQ(d.icon.height(), 32);
    // Busy follows the package the page's button acts on: the game, its only source.
    EXPECT_TRUE(window->page<DetailPage>().busy.value());

    tracked->with([](TransactionList& list) {
        return list.begin("org.example.Busy", "Busy", "install", true, true);
    });
    open_and_wait("org.example.Busy", proxy);
    EXPECT_TRUE(window->page<DetailPage>().busy.value());
}

TEST_F(DetailLoader, AppImageIdIsNeverMatched) {
    daemon->search_replies["appimage:krita"] =
        json_of({make_package("appimage:krita", "krita", Provider::AppImage, true)});
    const AppDetailData d = open_and_wait("appimage:krita", proxy);
    EXPECT_EQ(d.name, "appimage:krita");
    EXPECT_EQ(d.short_name, "appimage:krita");
    EXPECT_EQ(d.version, "");
    EXPECT_EQ(d.flatpak_id, "");
    EXPECT_FALSE(d.installed);
}

}  // namespace
}  // namespace vorel::test
