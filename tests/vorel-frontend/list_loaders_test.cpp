// The package list loaders against the scripted daemon on a private bus: what each list shows,
// its status text, and the failure forms.

#include <gtest/gtest.h>

#include "tests/vorel-frontend/loader_fixture.h"
#include "vorel-frontend/src/loaders/packages.h"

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
        window->set_list_loading(true);
        packages::search_task(query, weak(), std::move(with), settings);
        ASSERT_TRUE(wait_until([&] { return !window->get_list_loading(); }));
    }
};

TEST_F(ListLoaders, SearchDropsRedundantTwinsAndCountsWhatRemains) {
    const Package flatpak = make_package("org.mozilla.firefox", "Firefox", Provider::Flatpak);
    Package native =
        make_package("distrobox:box:firefox:deb", "firefox", Provider::Distrobox, true);
    native.version = "121.0";
    daemon->search_replies["firefox"] = json_of({flatpak, native});

    search("firefox", proxy);
    EXPECT_EQ(row_ids(window->get_package_rows()), std::vector<QString>{"org.mozilla.firefox"});
    EXPECT_EQ(window->get_status_text(), "Found 1 result(s) for 'firefox'");
    EXPECT_EQ(daemon->calls_of("Search"), QStringList{"firefox"});

    Settings native_first;
    native_first.preferred_provider = Provider::Distrobox;
    search("firefox", proxy, native_first);
    const SharedList<PackageItem> rows = window->get_package_rows();
    ASSERT_EQ(rows.size(), 1u);
    const PackageItem row = *rows.row(0);
    EXPECT_EQ(row.id, "distrobox:box:firefox:deb");
    EXPECT_EQ(row.name, "firefox");
    EXPECT_EQ(row.version, "121.0");
    EXPECT_EQ(row.description, "about distrobox:box:firefox:deb");
    EXPECT_TRUE(row.installed);
}

TEST_F(ListLoaders, FailureFormsReadAsEmptyLists) {
    // The query goes out and comes back exactly as typed, surrounding spaces included.
    daemon->search_replies[" vlc "] = R"({"error":"Search failed"})";
    search(" vlc ", proxy);
    EXPECT_TRUE(window->get_package_rows().empty());
    EXPECT_EQ(window->get_status_text(), "Found 0 result(s) for ' vlc '");
    EXPECT_EQ(daemon->calls_of("Search"), QStringList{" vlc "});

    // One broken record spoils the whole reply.
    daemon->search_replies["gimp"] =
        json_of({make_package("org.gimp.GIMP", "GIMP", Provider::Flatpak)})
            .replace("\"Flatpak\"", "\"Snap\"");
    window->set_package_rows({PackageItem{}});
    search("gimp", proxy);
    EXPECT_TRUE(window->get_package_rows().empty());
    EXPECT_EQ(window->get_status_text(), "Found 0 result(s) for 'gimp'");
}

TEST_F(ListLoaders, WithoutADaemonEveryListIsEmpty) {
    search("vlc", std::nullopt);
    EXPECT_EQ(window->get_status_text(), "Found 0 result(s) for 'vlc'");

    window->set_list_loading(true);
    packages::category_task("Office", weak(), std::nullopt);
    ASSERT_TRUE(wait_until([&] { return !window->get_list_loading(); }));
    EXPECT_EQ(window->get_status_text(), "Category: Office (0 apps)");

    window->set_list_loading(true);
    packages::installed_task(weak(), std::nullopt);
    ASSERT_TRUE(wait_until([&] { return !window->get_list_loading(); }));
    EXPECT_EQ(window->get_status_text(), "0 application(s) installed");

    window->set_update_count(4);
    window->set_checking_updates(true);
    packages::updates_task(weak(), std::nullopt);
    ASSERT_TRUE(wait_until([&] { return !window->get_checking_updates(); }));
    EXPECT_EQ(window->get_status_text(), "Everything is up to date.");
    EXPECT_EQ(window->get_update_count(), 0);
    EXPECT_TRUE(daemon->calls().isEmpty());
}

TEST_F(ListLoaders, CategoryShowsTheSearchPageWithoutDeduplication) {
    std::vector<Package> office;
    for (int i = 0; i < 12; ++i)
        office.push_back(make_package("org.office.App" + std::to_string(i), "Writer",
                                      i == 0 ? Provider::Distrobox : Provider::Flatpak));
    daemon->category_replies["Office"] = json_of(office);
    window->set_current_page("home");  // the user went home while the category was loading
    window->set_list_loading(true);
    packages::category_task("Office", weak(), proxy);
    ASSERT_TRUE(wait_until([&] { return !window->get_list_loading(); }));
    EXPECT_EQ(window->get_current_page(), "search");
    EXPECT_EQ(window->get_package_rows().size(), 12u);
    EXPECT_EQ(window->get_package_rows().row(3)->id, "org.office.App3");
    EXPECT_EQ(window->get_status_text(), "Category: Office (12 apps)");
    EXPECT_EQ(daemon->calls_of("SearchCategory"), QStringList{"Office"});
}

TEST_F(ListLoaders, InstalledListKeepsThePage) {
    daemon->installed_reply = json_of({
        make_package("org.a.A", "A", Provider::Flatpak, true),
        make_package("appimage:tool", "tool", Provider::AppImage, true),
        make_package("lutris:quake", "Quake", Provider::Lutris, true),
    });
    window->set_current_page("detail");
    window->set_list_loading(true);
    packages::installed_task(weak(), proxy);
    ASSERT_TRUE(wait_until([&] { return !window->get_list_loading(); }));
    EXPECT_EQ(row_ids(window->get_package_rows()),
              (std::vector<QString>{"org.a.A", "appimage:tool", "lutris:quake"}));
    EXPECT_EQ(window->get_status_text(), "3 application(s) installed");
    EXPECT_EQ(window->get_current_page(), "detail");
}

TEST_F(ListLoaders, UpdatesCheck) {
    daemon->updates_reply = json_of({
        make_package("org.a.A", "A", Provider::Flatpak, true),
        make_package("org.b.B", "B", Provider::Flatpak, true),
        make_package("org.c.C", "C", Provider::Flatpak, true),
    });
    window->set_checking_updates(true);
    packages::updates_task(weak(), proxy);
    ASSERT_TRUE(wait_until([&] { return !window->get_checking_updates(); }));
    EXPECT_EQ(row_ids(window->get_available_updates()),
              (std::vector<QString>{"org.a.A", "org.b.B", "org.c.C"}));
    EXPECT_EQ(window->get_update_count(), 3);
    EXPECT_EQ(window->get_status_text(), "3 update(s) available.");

    daemon->updates_reply = "[]";
    window->set_checking_updates(true);
    packages::updates_task(weak(), proxy);
    ASSERT_TRUE(wait_until([&] { return !window->get_checking_updates(); }));
    EXPECT_TRUE(window->get_available_updates().empty());
    EXPECT_EQ(window->get_update_count(), 0);
    EXPECT_EQ(window->get_status_text(), "Everything is up to date.");
}

TEST_F(ListLoaders, FirstCheckIsQuiet) {
    window->set_status_text("Connected to Vorel daemon.");
    QCoro::Task<> check = packages::first_update_check(weak(), *proxy);
    ASSERT_TRUE(wait_until([&] { return daemon->calls_of("ListUpdates").size() == 1; }));
    ASSERT_TRUE(wait_until([&] { return check.isReady(); }));
    drain_window_updates();
    EXPECT_EQ(window->get_update_count(), 0);
    EXPECT_TRUE(window->get_available_updates().empty());

    daemon->updates_reply = json_of({make_package("org.a.A", "A", Provider::Flatpak, true),
                                     make_package("org.b.B", "B", Provider::Flatpak, true)});
    packages::first_update_check(weak(), *proxy);
    ASSERT_TRUE(wait_until([&] { return window->get_update_count() == 2; }));
    EXPECT_EQ(window->get_available_updates().size(), 2u);
    EXPECT_EQ(window->get_status_text(), "Connected to Vorel daemon.");
    EXPECT_FALSE(window->get_checking_updates());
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
