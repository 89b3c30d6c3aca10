// The home page loader on catalogue trees in a temporary home, with the scripted daemon telling
// which applications are installed.

#include <gtest/gtest.h>

#include <QFile>
#include <filesystem>

#include "tests/libvorel/appstream_fixtures.h"
#include "tests/support/corpus.h"
#include "tests/support/http_test_server.h"
#include "tests/vorel-frontend/loader_fixture.h"
#include "vorel-frontend/pages/home/home_loader.h"
#include "vorel-frontend/pages/home/home_page.h"

namespace vorel::test {
namespace {

namespace fs = std::filesystem;
namespace fx = appstream_fixtures;
using frontend::AppCardData;
using frontend::CategoryItem;
using frontend::SharedList;
namespace packages = frontend::packages;

std::vector<QString> card_ids(const SharedList<AppCardData>& cards) {
    std::vector<QString> ids;
    for (const AppCardData& card : cards)
        ids.push_back(card.id);
    return ids;
}

std::vector<QString> installed_ids(const SharedList<AppCardData>& cards) {
    std::vector<QString> ids;
    for (const AppCardData& card : cards)
        if (card.installed)
            ids.push_back(card.id);
    return ids;
}

QString app_id(int n) {
    return QStringLiteral("org.example.A%1").arg(n, 2, 10, QLatin1Char('0'));
}

std::vector<QString> app_ids(std::initializer_list<int> numbers) {
    std::vector<QString> ids;
    for (int n : numbers)
        ids.push_back(app_id(n));
    return ids;
}

class HomeLoader : public LoaderFixture {
protected:
    fs::path system_root() const { return env.flatpak_system_dir().toStdString() + "/appstream"; }
    fs::path user_root() const {
        return env.home().toStdString() + "/.local/share/flatpak/appstream";
    }

    void load(std::optional<VorelDaemonProxy> with) {
        window->page<HomePage>().loading = true;
        packages::load_home(std::move(with), weak());
        ASSERT_TRUE(wait_until([&] { return !window->page<HomePage>().loading.value(); }, 60000));
    }
};

TEST_F(HomeLoader, PopularFromTheFrontRecentFromTheBackApplicationsOnly) {
    std::string xml = "<?xml version=\"1.0\"?>\n<components version=\"0.8\">\n";
    // Components that are not applications use up no place.
    xml += fx::component("org.freedesktop.Platform", "", "runtime");
    xml += fx::component("org.example.Addon", "", "addon");
    xml += "<component><id>org.example.Untyped</id><name>Untyped</name></component>\n";
    for (int n = 1; n <= 25; ++n) {
        const char* type = n % 3 == 0 ? "console-application"
                           : n % 2    ? "desktop"
                                      : "desktop-application";
        xml += fx::component(app_id(n).toStdString(),
                             "<summary>Summary " + std::to_string(n) + "</summary>", type);
    }
    xml += fx::component("org.example.Font", "", "font");
    xml += "</components>\n";
    fx::write_gz(system_root(), "flathub", xml);

    daemon->installed_reply = json_of({
        make_package(app_id(3).toStdString(), "A03", Provider::Flatpak, true),
        make_package(app_id(24).toStdString(), "A24", Provider::Flatpak, true),
    });
    load(proxy);

    const SharedList<AppCardData> popular = window->page<HomePage>().popular_apps.rows();
    EXPECT_EQ(card_ids(popular), app_ids({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(
        card_ids(window->page<HomePage>().recent_apps.rows()),
        app_ids({25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6}));
    EXPECT_EQ(popular.row(0)->name, "org.example.A01 name");
    EXPECT_EQ(popular.row(0)->summary, "Summary 1");
    EXPECT_EQ(installed_ids(popular), app_ids({3}));
    EXPECT_EQ(installed_ids(window->page<HomePage>().recent_apps.rows()), app_ids({24}));

    const SharedList<CategoryItem> categories = window->page<HomePage>().categories.rows();
    const std::vector<std::pair<QString, QString>> expected = {
        {"AudioVideo", "Multimedia"}, {"Development", "Developer Tools"},
        {"Education", "Education"},   {"Graphics", "Graphics"},
        {"Network", "Internet"},      {"Office", "Office"},
        {"Science", "Science"},       {"System", "System"},
        {"Utility", "Utilities"}};
    ASSERT_EQ(categories.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(categories.row(i)->id, expected[i].first);
        EXPECT_EQ(categories.row(i)->name, expected[i].second);
        EXPECT_EQ(categories.row(i)->color.alpha(), 255);
    }

    // Back on the home page later: only the badges change.
    daemon->installed_reply =
        json_of({make_package(app_id(5).toStdString(), "A05", Provider::Flatpak, true),
                 make_package(app_id(3).toStdString(), "A03", Provider::Distrobox, true)});
    const int asked = daemon->calls_of("ListInstalled").size();
    packages::refresh_home_installed(proxy, weak());
    ASSERT_TRUE(wait_until([&] {
        return installed_ids(window->page<HomePage>().popular_apps.rows()) != app_ids({3});
    }));
    EXPECT_EQ(daemon->calls_of("ListInstalled").size(), asked + 1);
    // The set holds ids of every source; "A03" is now a native package's id.
    EXPECT_EQ(installed_ids(window->page<HomePage>().popular_apps.rows()), app_ids({3, 5}));
    EXPECT_TRUE(installed_ids(window->page<HomePage>().recent_apps.rows()).empty());
    EXPECT_EQ(card_ids(window->page<HomePage>().popular_apps.rows()), card_ids(popular));
    EXPECT_TRUE(window->page<HomePage>().categories.rows().same_as(categories));
}

TEST_F(HomeLoader, FewApplicationsAppearInBothRows) {
    std::string xml = "<?xml version=\"1.0\"?>\n<components version=\"0.8\">\n";
    for (int n = 1; n <= 8; ++n)
        xml += fx::component(app_id(n).toStdString());
    xml += "</components>\n";
    fx::write_plain(user_root(), "flathub", xml);
    load(proxy);
    EXPECT_EQ(card_ids(window->page<HomePage>().popular_apps.rows()),
              app_ids({1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(card_ids(window->page<HomePage>().recent_apps.rows()),
              app_ids({8, 7, 6, 5, 4, 3, 2, 1}));
}

TEST_F(HomeLoader, EmptyCatalogueWithoutDaemonStillShowsNineTiles) {
    window->page<HomePage>().popular_apps.set({AppCardData{}});
    load(std::nullopt);
    EXPECT_TRUE(window->page<HomePage>().popular_apps.rows().empty());
    EXPECT_TRUE(window->page<HomePage>().recent_apps.rows().empty());
    EXPECT_EQ(window->page<HomePage>().categories.rows().size(), 9u);
    EXPECT_TRUE(daemon->calls().isEmpty());

    // A refresh without a daemon leaves every badge off.
    window->page<HomePage>().popular_apps.set({AppCardData{{}, "org.a.A", true, "A", ""}});
    packages::refresh_home_installed(std::nullopt, weak());
    ASSERT_TRUE(wait_until(
        [&] { return !window->page<HomePage>().popular_apps.rows().row(0)->installed; }));
}

TEST_F(HomeLoader, SolusCorpusAsARemotesCatalogue) {
    const std::optional<fs::path> corpus = vorel::test::corpus_file("solus-1.xml.gz");
    if (!corpus)
        GTEST_SKIP() << "corpus not present";
    const fs::path source = *corpus;
    const fs::path target = fx::active_dir(user_root(), "solus") / "appstream.xml.gz";
    fs::create_directories(target.parent_path());
    fs::copy_file(source, target);

    load(std::nullopt);
    EXPECT_EQ(card_ids(window->page<HomePage>().popular_apps.rows()),
              (std::vector<QString>{"GameConqueror.desktop", "PTBatcherGUI.desktop",
                                    "aegisub.desktop", "amsynth.desktop", "ardour7.desktop",
                                    "atril.desktop", "attract-mode.desktop", "bluefish.desktop",
                                    "brasero.desktop", "brave-browser.desktop"}));
    const std::vector<QString> recent = card_ids(window->page<HomePage>().recent_apps.rows());
    ASSERT_EQ(recent.size(), 20u);
    EXPECT_EQ(recent[0], "yelp.desktop");
    EXPECT_EQ(recent[1], "xyz.z3ntu.razergenie");
    EXPECT_EQ(recent[13], "uk.co.powdertoy.tpt");
    EXPECT_EQ(recent[19], "terminator.desktop");
    EXPECT_EQ(window->page<HomePage>().popular_apps.rows().row(0)->name, "Game Conqueror");
    EXPECT_EQ(window->page<HomePage>().popular_apps.rows().row(0)->summary,
              "Game hacking tool. GUI front-end for scanmem.");
}

TEST_F(HomeLoader, CardIconsFromLocalCachesAndTheWeb) {
    HttpTestServer server;
    server.route("/icons/wide.png", respond(200, image_bytes(128, 64)));
    server.route("/icons/page.png", respond(404, "<html>Not Found</html>"));
    const std::string wide = server.url("/icons/wide.png").toStdString();
    const std::string page = server.url("/icons/page.png").toStdString();

    // The cached icon's own file name is ignored: the application id finds the file.
    const std::string xml = fx::collection({
        fx::component("org.example.Cached", "<icon type=\"cached\">whatever.png</icon>"),
        fx::component("org.example.Remote", "<icon type=\"remote\">" + wide + "</icon>"),
        fx::component("org.example.Broken", "<icon type=\"remote\">" + page + "</icon>"),
        fx::component("org.example.NotWeb", "<icon type=\"remote\">file:///etc/hostname</icon>"),
        fx::component("org.example.NoIcon"),
    });
    fx::write_gz(user_root(), "flathub", xml);
    const QByteArray cached = image_bytes(128, 128);
    fx::write_file(fx::active_dir(user_root(), "flathub") / "icons/128x128/org.example.Cached.png",
                   std::string_view(cached.constData(), cached.size()));

    load(std::nullopt);
    // The web's icons follow the cards, on both rows.
    auto web_icon_shown = [&](const SharedList<AppCardData>& cards) {
        for (const AppCardData& card : cards)
            if (card.id == "org.example.Remote")
                return !card.icon.is_empty();
        return false;
    };
    ASSERT_TRUE(wait_until([&] {
        return web_icon_shown(window->page<HomePage>().popular_apps.rows()) &&
               web_icon_shown(window->page<HomePage>().recent_apps.rows());
    }));
    const SharedList<AppCardData> popular = window->page<HomePage>().popular_apps.rows();
    ASSERT_EQ(popular.size(), 5u);
    EXPECT_EQ(popular.row(0)->icon.width(), 64);
    EXPECT_EQ(popular.row(0)->icon.height(), 64);
    EXPECT_EQ(popular.row(1)->icon.width(), 64);
    EXPECT_EQ(popular.row(1)->icon.height(), 32);
    EXPECT_TRUE(popular.row(2)->icon.is_empty());
    EXPECT_TRUE(popular.row(3)->icon.is_empty());
    EXPECT_TRUE(popular.row(4)->icon.is_empty());
    EXPECT_EQ(server.count("/icons/wide.png"), 2);  // once for each row
}

// The home page shows its cards while a featured icon's server trickles or holds its answer;
// each icon takes its card's place when it comes, and the other cards stay as they are.
TEST_F(HomeLoader, NoCardWaitsForAnIcon) {
    HttpTestServer server;
    HttpResponse trickle = respond(200, image_bytes(64, 64));
    trickle.trickle_ms = 1000;
    trickle.without_length = true;  // the body never ends
    server.route("/icons/trickle.png", trickle);
    HttpResponse held = respond(200, image_bytes(128, 64));
    held.held = true;
    server.route("/icons/held.png", held);
    const std::string xml = fx::collection({
        fx::component(
            "org.example.Trickle",
            "<icon type=\"remote\">" + server.url("/icons/trickle.png").toStdString() + "</icon>"),
        fx::component(
            "org.example.Held",
            "<icon type=\"remote\">" + server.url("/icons/held.png").toStdString() + "</icon>"),
        fx::component("org.example.Cached", "<icon type=\"cached\">whatever.png</icon>"),
    });
    fx::write_gz(user_root(), "flathub", xml);
    const QByteArray cached = image_bytes(128, 128);
    fx::write_file(fx::active_dir(user_root(), "flathub") / "icons/128x128/org.example.Cached.png",
                   std::string_view(cached.constData(), cached.size()));

    load(std::nullopt);
    const SharedList<AppCardData> shown = window->page<HomePage>().popular_apps.rows();
    ASSERT_EQ(card_ids(shown), (std::vector<QString>{"org.example.Trickle", "org.example.Held",
                                                     "org.example.Cached"}));
    EXPECT_TRUE(shown.row(0)->icon.is_empty());
    EXPECT_TRUE(shown.row(1)->icon.is_empty());
    EXPECT_EQ(shown.row(2)->icon.width(), 64);
    EXPECT_EQ(window->page<HomePage>().categories.rows().size(), 9u);

    ASSERT_TRUE(wait_until([&] { return server.count("/icons/held.png") >= 1; }));
    server.release("/icons/held.png");
    ASSERT_TRUE(wait_until([&] {
        const auto row = window->page<HomePage>().popular_apps.rows().row(1);
        return row && !row->icon.is_empty();
    }));
    const SharedList<AppCardData> later = window->page<HomePage>().popular_apps.rows();
    EXPECT_EQ(later.row(1)->icon.height(), 32);
    EXPECT_TRUE(later.row(0)->icon.is_empty());
    EXPECT_TRUE(later.row(2)->icon == shown.row(2)->icon);
}

}  // namespace
}  // namespace vorel::test
