// The package list loaders against the scripted daemon on a private bus: what each list shows,
// its status text, and the failure forms.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QSignalSpy>
#include <QThreadPool>
#include <filesystem>

#include "libvorel/bus_names.h"
#include "tests/vorel-frontend/loader_fixture.h"
#include "vorel-frontend/common/blocking_pool.h"
#include "vorel-frontend/icons/download_slots.h"
#include "vorel-frontend/pages/downloads/downloads_page.h"
#include "vorel-frontend/pages/list/list_loaders.h"
#include "vorel-frontend/pages/list/list_page.h"

namespace vorel::test {
namespace {

using frontend::AppWindow;
using frontend::PackageItem;
using frontend::SharedList;
namespace packages = frontend::packages;

std::vector<QString> row_ids(const SharedList<PackageItem>& rows) {
    std::vector<QString> ids;
    for (const PackageItem& row : rows)
        ids.push_back(row.id);
    return ids;
}

class ListLoaders : public LoaderFixture {
protected:
    void search(const QString& query, std::optional<VorelDaemonProxy> with,
                Settings settings = {}) {
        window->page<ListPage>().loading = true;
        packages::search_task(query, weak(), std::move(with), settings);
        ASSERT_TRUE(wait_until([&] { return !window->page<ListPage>().loading.value(); }));
    }
};

TEST_F(ListLoaders, SearchDropsRedundantTwinsAndCountsWhatRemains) {
    const Package flatpak = make_package("org.mozilla.firefox", "Firefox", Provider::Flatpak);
    Package native =
        make_package("distrobox:box:firefox:deb", "firefox", Provider::Distrobox, true);
    native.version = "121.0";
    daemon->search_replies["firefox"] = json_of({flatpak, native});

    search("firefox", proxy);
    EXPECT_EQ(row_ids(window->page<ListPage>().package_rows.rows()),
              std::vector<QString>{"org.mozilla.firefox"});
    EXPECT_EQ(window->state().status_text.value(), "Found 1 result(s) for 'firefox'");
    EXPECT_EQ(daemon->calls_of("Search"), QStringList{"firefox"});

    Settings native_first;
    native_first.preferred_provider = Provider::Distrobox;
    search("firefox", proxy, native_first);
    const SharedList<PackageItem> rows = window->page<ListPage>().package_rows.rows();
    ASSERT_EQ(rows.size(), 1u);
    const PackageItem row = *rows.row(0);
    EXPECT_EQ(row.id, "distrobox:box:firefox:deb");
    EXPECT_EQ(row.name, "firefox");
    EXPECT_EQ(row.version, "121.0");
    EXPECT_EQ(row.description, "about distrobox:box:firefox:deb");
    EXPECT_TRUE(row.installed);
}

constexpr const char* kNotRunning = "Warning: Vorel daemon not running. Start vorel-daemon first.";

// A list the daemon could not give is no empty result: the page (through the list page's
// failure) and the status bar say why, and rows of an earlier list are gone.
struct ListFailureCase {
    const char* name;
    const char* list;    // "search", "category" or "installed"
    const char* source;  // "no proxy", "name gone", "error object" or "unreadable"
    const char* text;
};

void PrintTo(const ListFailureCase& c, std::ostream* os) {
    *os << c.name;
}

class ListFailures : public ListLoaders, public ::testing::WithParamInterface<ListFailureCase> {
protected:
    void load(const QString& list, std::optional<VorelDaemonProxy> with) {
        window->page<ListPage>().loading = true;
        if (list == "search")
            packages::search_task(" vlc ", weak(), std::move(with), Settings{});
        else if (list == "category")
            packages::category_task("Office", weak(), std::move(with));
        else
            packages::installed_task(weak(), std::move(with));
        ASSERT_TRUE(wait_until([&] { return !window->page<ListPage>().loading.value(); }));
    }
};

TEST_P(ListFailures, SayWhyTheListIsMissing) {
    const ListFailureCase& c = GetParam();
    const QString source = c.source;
    QString reply;
    if (source == "error object")
        reply = R"({"error":"Provider error: the installation is locked"})";
    else if (source == "unreadable")
        // One broken record spoils the whole reply.
        reply = json_of({make_package("org.gimp.GIMP", "GIMP", Provider::Flatpak)})
                    .replace("\"Flatpak\"", "\"Snap\"");
    daemon->search_replies[" vlc "] = reply;
    daemon->category_replies["Office"] = reply;
    daemon->installed_reply = reply;
    // The daemon is there and answers, only with an error of the bus.
    daemon->fail_lists = source == "bus error";
    if (source == "name gone") {
        daemon->release_name();
        ASSERT_TRUE(wait_for_bus_name_gone(QString::fromLatin1(kBusName)));
    }
    window->state().current_page = PageId::Installed;
    window->page<ListPage>().package_rows.set({PackageItem{}});

    load(c.list, source == "no proxy" ? std::nullopt : proxy);
    EXPECT_TRUE(window->page<ListPage>().package_rows.rows().empty());
    EXPECT_EQ(window->state().status_text.value(), c.text);
    EXPECT_EQ(window->page<ListPage>().failure.value(), c.text);
    // A category shows on the search page whatever its outcome; the others keep the page.
    EXPECT_EQ(window->state().current_page.value(),
              QString(c.list) == "category" ? PageId::Search : PageId::Installed);

    // The next list that is read clears the failure.
    if (source == "name gone")
        return;
    daemon->fail_lists = false;
    daemon->search_replies[" vlc "] = "[]";
    daemon->category_replies["Office"] = "[]";
    daemon->installed_reply = "[]";
    load(c.list, proxy);
    EXPECT_EQ(window->page<ListPage>().failure.value(), "");
    EXPECT_NE(window->state().status_text.value(), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    , ListFailures,
    ::testing::Values(
        ListFailureCase{"SearchWithoutADaemon", "search", "no proxy", kNotRunning},
        ListFailureCase{"SearchWhenTheNameIsGone", "search", "name gone", kNotRunning},
        ListFailureCase{"SearchErrorObject", "search", "error object",
                        "Search for ' vlc ' failed: Provider error: the installation is locked"},
        ListFailureCase{"SearchUnreadable", "search", "unreadable",
                        "Search for ' vlc ' failed: the daemon's answer could not be read"},
        ListFailureCase{"SearchBusError", "search", "bus error",
                        "Search for ' vlc ' failed: scripted failure"},
        ListFailureCase{"CategoryWithoutADaemon", "category", "no proxy", kNotRunning},
        ListFailureCase{"CategoryErrorObject", "category", "error object",
                        "Could not load the category Office: Provider error: the installation "
                        "is locked"},
        ListFailureCase{"CategoryBusError", "category", "bus error",
                        "Could not load the category Office: scripted failure"},
        ListFailureCase{"InstalledWithoutADaemon", "installed", "no proxy", kNotRunning},
        ListFailureCase{"InstalledWhenTheNameIsGone", "installed", "name gone", kNotRunning},
        ListFailureCase{"InstalledErrorObject", "installed", "error object",
                        "Could not read the installed applications: Provider error: the "
                        "installation is locked"},
        ListFailureCase{"InstalledUnreadable", "installed", "unreadable",
                        "Could not read the installed applications: the daemon's answer could "
                        "not be read"},
        ListFailureCase{"InstalledBusError", "installed", "bus error",
                        "Could not read the installed applications: scripted failure"}),
    [](const ::testing::TestParamInfo<ListFailureCase>& info) { return info.param.name; });

TEST_F(ListLoaders, EmptyAnswersAreEmptyResults) {
    // The query goes out and comes back exactly as typed, surrounding spaces included.
    daemon->search_replies[" vlc "] = "[]";
    search(" vlc ", proxy);
    EXPECT_TRUE(window->page<ListPage>().package_rows.rows().empty());
    EXPECT_EQ(window->state().status_text.value(), "Found 0 result(s) for ' vlc '");
    EXPECT_EQ(window->page<ListPage>().failure.value(), "");
    EXPECT_EQ(daemon->calls_of("Search"), QStringList{" vlc "});

    window->page<ListPage>().loading = true;
    packages::installed_task(weak(), proxy);
    ASSERT_TRUE(wait_until([&] { return !window->page<ListPage>().loading.value(); }));
    EXPECT_EQ(window->state().status_text.value(), "0 application(s) installed");
    EXPECT_EQ(window->page<ListPage>().failure.value(), "");
}

TEST_F(ListLoaders, WithoutADaemonUpdatesAreNotReported) {
    window->state().update_count = 4;
    window->page<DownloadsPage>().checking_updates = true;
    packages::updates_task(weak(), std::nullopt);
    ASSERT_TRUE(
        wait_until([&] { return !window->page<DownloadsPage>().checking_updates.value(); }));
    // Nobody was asked, so nothing is said about updates.
    EXPECT_EQ(window->state().status_text.value(), kNotRunning);
    EXPECT_EQ(window->state().update_count.value(), 0);
    EXPECT_TRUE(daemon->calls().isEmpty());
}

TEST_F(ListLoaders, CategoryShowsTheSearchPageWithoutDeduplication) {
    std::vector<Package> office;
    for (int i = 0; i < 12; ++i)
        office.push_back(make_package("org.office.App" + std::to_string(i), "Writer",
                                      i == 0 ? Provider::Distrobox : Provider::Flatpak));
    daemon->category_replies["Office"] = json_of(office);
    window->state().current_page =
        PageId::Home;  // the user went home while the category was loading
    window->page<ListPage>().loading = true;
    packages::category_task("Office", weak(), proxy);
    ASSERT_TRUE(wait_until([&] { return !window->page<ListPage>().loading.value(); }));
    EXPECT_EQ(window->state().current_page.value(), PageId::Search);
    EXPECT_EQ(window->page<ListPage>().package_rows.rows().size(), 12u);
    EXPECT_EQ(window->page<ListPage>().package_rows.rows().row(3)->id, "org.office.App3");
    EXPECT_EQ(window->state().status_text.value(), "Category: Office (12 apps)");
    EXPECT_EQ(daemon->calls_of("SearchCategory"), QStringList{"Office"});
}

TEST_F(ListLoaders, InstalledListKeepsThePage) {
    daemon->installed_reply = json_of({
        make_package("org.a.A", "A", Provider::Flatpak, true),
        make_package("appimage:tool", "tool", Provider::AppImage, true),
        make_package("lutris:quake", "Quake", Provider::Lutris, true),
    });
    window->state().current_page = PageId::Detail;
    window->page<ListPage>().loading = true;
    packages::installed_task(weak(), proxy);
    ASSERT_TRUE(wait_until([&] { return !window->page<ListPage>().loading.value(); }));
    EXPECT_EQ(row_ids(window->page<ListPage>().package_rows.rows()),
              (std::vector<QString>{"org.a.A", "appimage:tool", "lutris:quake"}));
    EXPECT_EQ(window->state().status_text.value(), "3 application(s) installed");
    EXPECT_EQ(window->state().current_page.value(), PageId::Detail);
}

// Icons that cannot come at once: icon files that are FIFOs (nothing ever writes to them) and a
// download whose server stalls. The rows show at once; a FIFO is never waited on, and a regular
// icon appears in its row when it is found.
class IconsThatDoNotCome : public ListLoaders {
protected:
    void TearDown() override {
        // Should readers still wait on the FIFOs (the fault this guards against), a writer that
        // opens and closes each lets its reader go, until no lookup is left, so the process can
        // end; a lookup let go may go on to the next FIFO.
        wait_until([&] {
            for (const std::string& fifo : fifos) {
                const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0)
                    ::close(fd);
            }
            return frontend::blocking_pool()->activeThreadCount() == 0;
        });
    }

    std::string make_fifo(const std::filesystem::path& path) {
        std::filesystem::create_directories(path.parent_path());
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
        fifos.push_back(path.string());
        return path.string();
    }

    std::vector<std::string> fifos;
};

TEST_F(IconsThatDoNotCome, InstalledRowsShowAndTheirIconsFollow) {
    const std::filesystem::path home = env.home().toStdString();
    const std::filesystem::path store = home / ".local/share/vorel/appimages/icons";
    HttpTestServer server;
    HttpResponse held = respond(200, image_bytes(64, 64));
    held.held = true;
    server.route("/held.png", held);

    // The daemon's recorded icon path names a FIFO; the icon store's file is a FIFO; an
    // application whose desktop entry is a FIFO; a download the server holds back; one icon that
    // loads.
    Package named = make_package("appimage:named", "Named", Provider::AppImage, true);
    named.icon_url = make_fifo(home / "fifo/named.png");
    const Package stored = make_package("appimage:stored", "Stored", Provider::AppImage, true);
    make_fifo(store / "stored.png");
    make_fifo(store / "stored.svg");
    const Package native =
        make_package("distrobox:box:entry:deb", "entry", Provider::Distrobox, true);
    make_fifo(home / ".local/share/applications/entry.desktop");
    Package game = make_package("lutris:slow", "Slow", Provider::Lutris, true);
    game.icon_url = server.url("/held.png").toStdString();
    std::filesystem::create_directories(store);
    {
        QFile good(QString::fromStdString((store / "good.png").string()));
        ASSERT_TRUE(good.open(QIODevice::WriteOnly));
        good.write(image_bytes(64, 64));
    }
    const Package regular = make_package("appimage:good", "Good", Provider::AppImage, true);
    daemon->installed_reply = json_of({named, stored, native, game, regular});

    window->state().current_page = PageId::Installed;
    window->page<ListPage>().loading = true;
    packages::installed_task(weak(), proxy);
    ASSERT_TRUE(wait_until([&] { return !window->page<ListPage>().loading.value(); }));
    const std::vector<QString> ids{"appimage:named", "appimage:stored", "distrobox:box:entry:deb",
                                   "lutris:slow", "appimage:good"};
    EXPECT_EQ(row_ids(window->page<ListPage>().package_rows.rows()), ids);
    EXPECT_EQ(window->state().status_text.value(), "5 application(s) installed");

    // The regular icon arrives in its own row, the list staying as it was.
    ASSERT_TRUE(wait_until(
        [&] { return !window->page<ListPage>().package_rows.rows().row(4)->icon.is_empty(); }));
    EXPECT_EQ(row_ids(window->page<ListPage>().package_rows.rows()), ids);
    // Every file lookup has ended: no worker is left waiting on a FIFO.
    ASSERT_TRUE(wait_until([] { return frontend::blocking_pool()->activeThreadCount() == 0; }));
    drain_window_updates();
    const SharedList<PackageItem> rows = window->page<ListPage>().package_rows.rows();
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(rows.row(i)->id.toStdString());
        EXPECT_TRUE(rows.row(i)->icon.is_empty());
    }
    EXPECT_TRUE(window->page<ListPage>().package_rows.rows().row(4)->icon.width() > 0);

    // The held download, once answered, brings its icon into its row too.
    ASSERT_TRUE(wait_until([&] { return server.count("/held.png") == 1; }));
    server.release("/held.png");
    ASSERT_TRUE(wait_until(
        [&] { return !window->page<ListPage>().package_rows.rows().row(3)->icon.is_empty(); }));
    EXPECT_EQ(row_ids(window->page<ListPage>().package_rows.rows()), ids);
    EXPECT_FALSE(window->page<ListPage>().package_rows.rows().row(4)->icon.is_empty());
    EXPECT_TRUE(window->page<ListPage>().package_rows.rows().row(0)->icon.is_empty());
}

// Lutris games whose icon server trickles or holds its answers. The list shows at once; an icon
// that comes goes into its own row alone (the view keeps its other rows and its place); the
// downloads stop when newer rows replace the list or the window leaves it for a page from which
// Back does not return to it, and nothing of the old list lands afterwards.
class SlowGameIcons : public ListLoaders {
protected:
    void SetUp() override {
        ListLoaders::SetUp();
        HttpResponse trickle = respond(200, image_bytes(64, 64));
        trickle.trickle_ms = 1000;
        trickle.without_length = true;  // the body never ends
        server.route("/trickle.png", trickle);
        for (const char* path : {"/held-0.png", "/held-1.png"}) {
            HttpResponse held = respond(200, image_bytes(64, 64));
            held.held = true;
            server.route(path, held);
        }
    }

    // Two games whose icons are held back, then two whose icons trickle: as many as the window
    // downloads from one server at a time, so every one of them is asked for at once.
    QString games() {
        std::vector<Package> list;
        for (const char* path : {"/held-0.png", "/held-1.png", "/trickle.png", "/trickle.png"}) {
            Package game =
                make_package("lutris:game" + std::to_string(list.size()),
                             "Game " + std::to_string(list.size()), Provider::Lutris, true);
            game.icon_url = server.url(path).toStdString();
            list.push_back(game);
        }
        return json_of(list);
    }

    void show_installed() {
        window->page<ListPage>().loading = true;
        packages::installed_task(weak(), proxy);
        ASSERT_TRUE(wait_until([&] { return !window->page<ListPage>().loading.value(); }));
    }

    // Every icon download asked for and under way.
    void wait_for_downloads() {
        ASSERT_TRUE(wait_until([&] {
            return server.count("/held-0.png") == asked_held + 1 && server.open_connections() == 4;
        }));
        asked_held = server.count("/held-0.png");
    }

    static bool slots_idle() {
        const auto& places = frontend::icons::DownloadSlots::shared();
        return places.running() == 0 && places.waiting() == 0;
    }

    HttpTestServer server;
    int asked_held = 0;
};

TEST_F(SlowGameIcons, RowsShowAtOnceAndEachIconComesIntoItsRow) {
    daemon->installed_reply = games();
    window->state().current_page = PageId::Installed;
    show_installed();
    const std::vector<QString> ids{"lutris:game0", "lutris:game1", "lutris:game2", "lutris:game3"};
    EXPECT_EQ(row_ids(window->page<ListPage>().package_rows.rows()), ids);
    EXPECT_EQ(window->state().status_text.value(), "4 application(s) installed");
    for (const PackageItem& row : window->page<ListPage>().package_rows.rows())
        EXPECT_TRUE(row.icon.is_empty());
    wait_for_downloads();

    frontend::RecordListModel* model = window->page<ListPage>().package_rows.model();
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    server.release("/held-1.png");
    ASSERT_TRUE(wait_until(
        [&] { return !window->page<ListPage>().package_rows.rows().row(1)->icon.is_empty(); }));
    EXPECT_EQ(reset.count(), 0);
    ASSERT_GE(changed.count(), 1);
    for (const QList<QVariant>& signal : changed) {
        EXPECT_EQ(signal[0].toModelIndex().row(), 1);
        EXPECT_EQ(signal[1].toModelIndex().row(), 1);
    }
    const SharedList<PackageItem> rows = window->page<ListPage>().package_rows.rows();
    EXPECT_EQ(row_ids(rows), ids);
    EXPECT_EQ(rows.row(1)->icon.width(), 64);
    EXPECT_TRUE(rows.row(0)->icon.is_empty());
    EXPECT_TRUE(rows.row(2)->icon.is_empty());
}

// How the list goes away, and whether its downloads go with it.
struct ListGoneCase {
    const char* name;
    const char* how;  // "page" (the window goes to `page`), "search", "failure" or "installed"
    PageId page;
    bool stops;
};

void PrintTo(const ListGoneCase& c, std::ostream* os) {
    *os << c.name;
}

class SlowGameIconsGone : public SlowGameIcons,
                          public ::testing::WithParamInterface<ListGoneCase> {};

TEST_P(SlowGameIconsGone, DownloadsStopWithTheList) {
    const ListGoneCase& c = GetParam();
    daemon->installed_reply = games();
    daemon->search_replies["none"] = "[]";
    window->state().current_page = PageId::Installed;
    show_installed();
    wait_for_downloads();

    const QString how = c.how;
    if (how == "page") {
        window->state().current_page = c.page;
    } else if (how == "search") {
        window->page<ListPage>().loading = true;
        packages::search_task("none", weak(), proxy, Settings{});
        ASSERT_TRUE(wait_until([&] { return !window->page<ListPage>().loading.value(); }));
    } else if (how == "failure") {
        window->page<ListPage>().loading = true;
        packages::search_task("none", weak(), std::nullopt, Settings{});
        ASSERT_TRUE(wait_until([&] { return !window->page<ListPage>().loading.value(); }));
    } else {
        show_installed();  // the same games again: the new rows ask for their icons anew
    }

    if (!c.stops) {
        drain_window_updates();
        EXPECT_EQ(server.open_connections(), 4);
        server.release("/held-0.png");
        ASSERT_TRUE(wait_until(
            [&] { return !window->page<ListPage>().package_rows.rows().row(0)->icon.is_empty(); }));
        return;
    }
    if (how == "installed") {
        // The old rows' downloads end; the new rows' are the only ones left.
        ASSERT_TRUE(wait_until([&] { return server.count("/held-0.png") == asked_held + 1; }));
        ASSERT_TRUE(wait_until([&] { return server.open_connections() == 4; }));
        EXPECT_EQ(frontend::icons::DownloadSlots::shared().running(), 4);
        return;
    }
    ASSERT_TRUE(wait_until([&] { return server.open_connections() == 0 && slots_idle(); }));
    // An icon that would have come now finds nobody waiting for it.
    server.release("/held-0.png");
    drain_window_updates();
    EXPECT_EQ(server.count("/held-0.png"), asked_held);
    for (const PackageItem& row : window->page<ListPage>().package_rows.rows())
        EXPECT_TRUE(row.icon.is_empty());
}

INSTANTIATE_TEST_SUITE_P(
    , SlowGameIconsGone,
    ::testing::Values(ListGoneCase{"ToTheHomePage", "page", PageId::Home, true},
                      ListGoneCase{"ToTheDownloadsPage", "page", PageId::Downloads, true},
                      ListGoneCase{"ReplacedByAnEmptySearch", "search", PageId::Installed, true},
                      ListGoneCase{"ReplacedByAFailure", "failure", PageId::Installed, true},
                      ListGoneCase{"ReplacedByTheSameList", "installed", PageId::Installed, true},
                      // Back returns to the list from these, its rows as they were.
                      ListGoneCase{"ToItsDetailPage", "page", PageId::Detail, false},
                      ListGoneCase{"ToSettings", "page", PageId::Settings, false}),
    [](const ::testing::TestParamInfo<ListGoneCase>& info) { return info.param.name; });

// Rows set while the window shows another page start no download at all.
TEST_F(SlowGameIcons, ListArrivingElsewhereDownloadsNothing) {
    daemon->installed_reply = games();
    window->state().current_page = PageId::Home;
    show_installed();
    EXPECT_EQ(window->page<ListPage>().package_rows.rows().size(), 4u);
    drain_window_updates();
    ASSERT_TRUE(wait_until([&] { return server.open_connections() == 0 && slots_idle(); }));
    EXPECT_EQ(server.count("/held-0.png") + server.count("/trickle.png"), 0);
}

// The list of available updates stops its icon downloads when a newer check replaces it.
TEST_F(SlowGameIcons, NewerUpdatesCheckStopsTheOldIcons) {
    daemon->updates_reply = games();
    window->state().current_page = PageId::Downloads;
    window->page<DownloadsPage>().checking_updates = true;
    packages::updates_task(weak(), proxy);
    ASSERT_TRUE(
        wait_until([&] { return !window->page<DownloadsPage>().checking_updates.value(); }));
    EXPECT_EQ(window->page<DownloadsPage>().available_updates.rows().size(), 4u);
    wait_for_downloads();

    daemon->updates_reply = "[]";
    window->page<DownloadsPage>().checking_updates = true;
    packages::updates_task(weak(), proxy);
    ASSERT_TRUE(wait_until([&] { return server.open_connections() == 0 && slots_idle(); }));
    EXPECT_TRUE(window->page<DownloadsPage>().available_updates.rows().empty());
}

TEST_F(ListLoaders, UpdatesCheck) {
    daemon->updates_reply = json_of({
        make_package("org.a.A", "A", Provider::Flatpak, true),
        make_package("org.b.B", "B", Provider::Flatpak, true),
        make_package("org.c.C", "C", Provider::Flatpak, true),
    });
    window->page<DownloadsPage>().checking_updates = true;
    packages::updates_task(weak(), proxy);
    ASSERT_TRUE(
        wait_until([&] { return !window->page<DownloadsPage>().checking_updates.value(); }));
    EXPECT_EQ(row_ids(window->page<DownloadsPage>().available_updates.rows()),
              (std::vector<QString>{"org.a.A", "org.b.B", "org.c.C"}));
    EXPECT_EQ(window->state().update_count.value(), 3);
    EXPECT_EQ(window->state().status_text.value(), "3 update(s) available.");

    daemon->updates_reply = "[]";
    window->page<DownloadsPage>().checking_updates = true;
    packages::updates_task(weak(), proxy);
    ASSERT_TRUE(
        wait_until([&] { return !window->page<DownloadsPage>().checking_updates.value(); }));
    EXPECT_TRUE(window->page<DownloadsPage>().available_updates.rows().empty());
    EXPECT_EQ(window->state().update_count.value(), 0);
    EXPECT_EQ(window->state().status_text.value(), "Everything is up to date.");
}

TEST_F(ListLoaders, FirstCheckIsQuiet) {
    window->state().status_text = "Connected to Vorel daemon.";
    QCoro::Task<> check = packages::first_update_check(weak(), *proxy);
    ASSERT_TRUE(wait_until([&] { return daemon->calls_of("ListUpdates").size() == 1; }));
    ASSERT_TRUE(wait_until([&] { return check.isReady(); }));
    drain_window_updates();
    EXPECT_EQ(window->state().update_count.value(), 0);
    EXPECT_TRUE(window->page<DownloadsPage>().available_updates.rows().empty());

    daemon->updates_reply = json_of({make_package("org.a.A", "A", Provider::Flatpak, true),
                                     make_package("org.b.B", "B", Provider::Flatpak, true)});
    packages::first_update_check(weak(), *proxy);
    ASSERT_TRUE(wait_until([&] { return window->state().update_count.value() == 2; }));
    EXPECT_EQ(window->page<DownloadsPage>().available_updates.rows().size(), 2u);
    EXPECT_EQ(window->state().status_text.value(), "Connected to Vorel daemon.");
    EXPECT_FALSE(window->page<DownloadsPage>().checking_updates.value());
}

TEST_F(ListLoaders, ResultsForAClosedWindowAreDropped) {
    daemon->search_replies["x"] = json_of({make_package("org.x.X", "X", Provider::Flatpak)});
    const frontend::AppWindowWeak handle = weak();
    QCoro::Task<> search = packages::search_task("x", handle, proxy, Settings{});
    window.reset();
    ASSERT_TRUE(wait_until([&] { return daemon->calls_of("Search").size() == 1; }));
    // The task finishes and its update finds no window.
    ASSERT_TRUE(wait_until([&] { return search.isReady(); }));
    EXPECT_EQ(handle.upgrade(), nullptr);
}

}  // namespace
}  // namespace vorel::test
