/*
 * Tests AppWindow as seen from both sides: the C++ getters and setters, and the interface object
 * the markup binds to. Each test first builds a window through make_window. It then drives a
 * setter, a handler registration or a posted closure, and checks the result on the AppWindow, on
 * the interface object's properties, models and signals, or on the QQuickWindow. The helpers pump
 * the Qt event loop by hand, because posted work only runs while events are processed, so ordering
 * checks depend on when the loop is spun.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <atomic>
#include <thread>

#include "tests/vorel-frontend/quick_items.h"
#include "tests/vorel-frontend/shell_fixture.h"
#include "vorel-frontend/window/app_window.h"
#include "vorel-frontend/window/window_interface.h"

using namespace vorel::frontend;

namespace {

// Unwraps the result of AppWindow::create. On error it records a non-fatal gtest failure carrying
// the error message and returns null, so each test's ASSERT_TRUE on the pointer ends that test
// early instead of dereferencing null.
std::unique_ptr<AppWindow> make_window() {
    auto created = AppWindow::create();
    if (!created) {
        ADD_FAILURE() << created.error().message.toStdString();
        return nullptr;
    }
    // The result is moved out as an rvalue because a unique_ptr cannot be copied out of it.
    return std::move(created).value();
}

// Pumps events for at least ms milliseconds, with each processEvents call capped at 10 ms. Tests
// use it where they expect nothing to happen, giving any wrongly queued work time to run.
void spin(int ms = 50) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Pumps events until pred holds or ms milliseconds pass, 5000 by default. If pred turns true after
// 30 ms, the loop stops then rather than waiting out the timeout.
template <class Pred>
bool spin_until(Pred pred, int ms = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!pred() && timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Re-evaluates pred instead of trusting the loop exit, so a condition met exactly at the
    // deadline still counts as success, and a timeout with pred still false returns false.
    return pred();
}

using vorel::test::find_in;

// Searches the item tree under the quick window's content item by object name, given as Latin-1;
// the tests treat a null result as not found.
QQuickItem* find_item(AppWindow& window, const char* name) {
    return find_in(window.quick_window()->contentItem(), QString::fromLatin1(name));
}

}  // namespace

// Checks the complete initial state: both pages start at "home", status is "Ready", counts are
// zero, every list and icon is empty, the provider is "Flatpak", and the window is built hidden
// with a fixed title and a 900 by 640 minimum size.
TEST(AppWindowTest, FreshWindowHasEveryDefault) {
    auto w = make_window();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->get_current_page(), "home");
    EXPECT_EQ(w->get_previous_page(), "home");
    EXPECT_EQ(w->get_status_text(), "Ready");
    EXPECT_EQ(w->get_update_count(), 0);
    EXPECT_TRUE(w->get_home_icon().is_empty());
    EXPECT_TRUE(w->get_search_icon().is_empty());
    EXPECT_TRUE(w->get_settings_icon().is_empty());
    EXPECT_FALSE(w->get_home_loading());
    EXPECT_TRUE(w->get_popular_apps().empty());
    EXPECT_TRUE(w->get_recent_apps().empty());
    EXPECT_TRUE(w->get_categories().empty());
    EXPECT_FALSE(w->get_list_loading());
    EXPECT_TRUE(w->get_package_rows().empty());
    // Comparing with a default-constructed AppDetailData checks every detail field at once.
    EXPECT_EQ(w->get_detail(), AppDetailData{});
    EXPECT_FALSE(w->get_detail_loading());
    EXPECT_FALSE(w->get_detail_busy());
    EXPECT_TRUE(w->get_detail_screenshots().empty());
    EXPECT_EQ(w->get_preferred_provider(), "Flatpak");
    EXPECT_FALSE(w->get_ignore_native_preference());
    EXPECT_TRUE(w->get_active_transactions().empty());
    EXPECT_TRUE(w->get_pending_transactions().empty());
    EXPECT_TRUE(w->get_completed_transactions().empty());
    EXPECT_TRUE(w->get_available_updates().empty());
    EXPECT_FALSE(w->get_updating_all());
    EXPECT_FALSE(w->get_checking_updates());
    EXPECT_EQ(w->get_unfinished_count(), 0);
    EXPECT_EQ(w->get_install_file_name(), "");
    EXPECT_EQ(w->get_install_file_path(), "");
    EXPECT_FALSE(w->get_install_file_is_appimage());
    EXPECT_FALSE(w->get_install_file_has_alternative());
    EXPECT_FALSE(w->get_install_file_alternative_searched());
    EXPECT_EQ(w->get_install_file_alternative_id(), "");
    EXPECT_EQ(w->get_install_file_alternative_name(), "");
    EXPECT_EQ(w->get_install_flatpakref_name(), "");
    EXPECT_EQ(w->get_install_flatpakref_title(), "");
    EXPECT_EQ(w->get_install_flatpakref_url(), "");

    auto* quick = w->quick_window();
    EXPECT_EQ(quick->title(), "Vorel Software");
    EXPECT_EQ(quick->minimumWidth(), 900);
    EXPECT_EQ(quick->minimumHeight(), 640);
    EXPECT_FALSE(quick->icon().isNull());
    // Creating the window does not show it; the last test shows that run() does.
    EXPECT_FALSE(quick->isVisible());
    // The home page is there and the list page exists hidden.
    ASSERT_NE(find_item(*w, "homeScreen"), nullptr);
    // The list page already exists in the item tree before any navigation, only hidden, so lookups
    // by name work from the start.
    auto* list = find_item(*w, "packageListScreen");
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->isVisible());
}

// Table-driven. Each case pairs a markup property name with an AppWindow setter and getter, and
// checks three things: read-back through the getter, the value seen through QObject::property on
// the interface object, and that repeating the same set emits no notify signal.
TEST(AppWindowTest, ScalarPropertiesReadBackAndReachTheMarkup) {
    auto w = make_window();
    ASSERT_TRUE(w);
    auto* ui = w->window_interface();
    // qml_name must match the declared property name exactly, since the meta-object lookups below
    // go by name; expected is compared against both the getter and the interface.
    struct Case {
        const char* qml_name;
        std::function<void()> set;
        std::function<QVariant()> get;
        QVariant expected;
    };
    // For example, set_update_count(12) must make both get_update_count() and
    // ui->property("updateCount") equal QVariant(12).
    const std::vector<Case> cases = {
        {"currentPage", [&] { w->set_current_page("downloads"); },
         [&] { return QVariant(w->get_current_page()); }, QVariant("downloads")},
        {"previousPage", [&] { w->set_previous_page("search"); },
         [&] { return QVariant(w->get_previous_page()); }, QVariant("search")},
        {"statusText", [&] { w->set_status_text("Installed VLC."); },
         [&] { return QVariant(w->get_status_text()); }, QVariant("Installed VLC.")},
        {"updateCount", [&] { w->set_update_count(12); },
         [&] { return QVariant(w->get_update_count()); }, QVariant(12)},
        {"homeLoading", [&] { w->set_home_loading(true); },
         [&] { return QVariant(w->get_home_loading()); }, QVariant(true)},
        {"listLoading", [&] { w->set_list_loading(true); },
         [&] { return QVariant(w->get_list_loading()); }, QVariant(true)},
        {"detailLoading", [&] { w->set_detail_loading(true); },
         [&] { return QVariant(w->get_detail_loading()); }, QVariant(true)},
        {"detailBusy", [&] { w->set_detail_busy(true); },
         [&] { return QVariant(w->get_detail_busy()); }, QVariant(true)},
        {"preferredProvider", [&] { w->set_preferred_provider("Native"); },
         [&] { return QVariant(w->get_preferred_provider()); }, QVariant("Native")},
        {"ignoreNativePreference", [&] { w->set_ignore_native_preference(true); },
         [&] { return QVariant(w->get_ignore_native_preference()); }, QVariant(true)},
        {"updatingAll", [&] { w->set_updating_all(true); },
         [&] { return QVariant(w->get_updating_all()); }, QVariant(true)},
        {"checkingUpdates", [&] { w->set_checking_updates(true); },
         [&] { return QVariant(w->get_checking_updates()); }, QVariant(true)},
        {"unfinishedCount", [&] { w->set_unfinished_count(4); },
         [&] { return QVariant(w->get_unfinished_count()); }, QVariant(4)},
        {"installFileName", [&] { w->set_install_file_name("vlc.deb"); },
         [&] { return QVariant(w->get_install_file_name()); }, QVariant("vlc.deb")},
        {"installFilePath", [&] { w->set_install_file_path("./dl/vlc.deb"); },
         [&] { return QVariant(w->get_install_file_path()); }, QVariant("./dl/vlc.deb")},
        {"installFileIsAppimage", [&] { w->set_install_file_is_appimage(true); },
         [&] { return QVariant(w->get_install_file_is_appimage()); }, QVariant(true)},
        {"installFileHasAlternative", [&] { w->set_install_file_has_alternative(true); },
         [&] { return QVariant(w->get_install_file_has_alternative()); }, QVariant(true)},
        {"installFileAlternativeSearched", [&] { w->set_install_file_alternative_searched(true); },
         [&] { return QVariant(w->get_install_file_alternative_searched()); }, QVariant(true)},
        {"installFileAlternativeId",
         [&] { w->set_install_file_alternative_id("org.videolan.VLC"); },
         [&] { return QVariant(w->get_install_file_alternative_id()); },
         QVariant("org.videolan.VLC")},
        {"installFileAlternativeName", [&] { w->set_install_file_alternative_name("VLC"); },
         [&] { return QVariant(w->get_install_file_alternative_name()); }, QVariant("VLC")},
        {"installFlatpakrefName", [&] { w->set_install_flatpakref_name("org.x.Y"); },
         [&] { return QVariant(w->get_install_flatpakref_name()); }, QVariant("org.x.Y")},
        {"installFlatpakrefTitle", [&] { w->set_install_flatpakref_title("Y"); },
         [&] { return QVariant(w->get_install_flatpakref_title()); }, QVariant("Y")},
        {"installFlatpakrefUrl", [&] { w->set_install_flatpakref_url("https://x/y"); },
         [&] { return QVariant(w->get_install_flatpakref_url()); }, QVariant("https://x/y")},
    };
    for (const auto& c : cases) {
        // All cases share one set of assertions, so the trace tags any failure with the property
        // it came from.
        SCOPED_TRACE(c.qml_name);
        c.set();
        EXPECT_EQ(c.get(), c.expected);
        // A misspelled name gives an invalid QVariant here, which fails the comparison rather than
        // passing silently.
        EXPECT_EQ(ui->property(c.qml_name), c.expected);
        // Setting the same value again changes nothing and notifies nobody.
        const int index = ui->metaObject()->indexOfProperty(c.qml_name);
        // indexOfProperty returns -1 for an unknown name; the assertion stops the test before
        // property(-1) is read.
        ASSERT_GE(index, 0);
        const QMetaMethod notify = ui->metaObject()->property(index).notifySignal();
        // The spy is attached after the first set, so it counts only emissions caused by the
        // second, identical set.
        QSignalSpy spy(ui, notify);
        c.set();
        EXPECT_EQ(spy.count(), 0);
    }
}

// Checks three things: a list getter returns the list that was set, the models expose one role per
// record field, and replacing a list picks in-place change or reset by row count.
TEST(AppWindowTest, ListsAreReplacedWholeAndReadBackAsTheSameList) {
    auto w = make_window();
    ASSERT_TRUE(w);
    const auto icon = fixture::fixture_icon(fixture::FixtureIcon::App);
    // The second row has an empty description, a default WindowImage and an empty name and
    // version, so empty values must come through the model as empty strings.
    SharedList<PackageItem> rows(std::vector<PackageItem>{
        {"Plays media", icon, "org.videolan.VLC", true, "VLC", "3.0"},
        {"", WindowImage(), "appimage:tool", false, "", ""},
    });
    w->set_package_rows(rows);
    const auto back = w->get_package_rows();
    // The getter must hand back the list that was stored, as same_as reports, not merely a list
    // with equal rows.
    EXPECT_TRUE(back.same_as(rows));
    ASSERT_EQ(back.size(), 2U);
    EXPECT_EQ(back.row(0)->name, "VLC");
    // Asking for row 2 of a two-row list yields an empty optional.
    EXPECT_FALSE(back.row(2).has_value());  // a missing row is reported, not invented

    auto* model = w->window_interface()->packageRows();
    // Exactly six roles, one per PackageItem field named below, so no extra or missing role goes
    // unnoticed.
    EXPECT_EQ(model->roleNames().values().size(), 6);
    for (const char* field : {"description", "icon", "id", "installed", "name", "version"}) {
        EXPECT_TRUE(model->roleNames().values().contains(field)) << field;
    }
    const auto first = model->get(0);
    EXPECT_EQ(first.value("id").toString(), "org.videolan.VLC");
    // The icon role carries the image's url string; the default WindowImage in row 1 maps to "".
    EXPECT_EQ(first.value("icon").toString(), icon.url());
    EXPECT_EQ(first.value("installed").toBool(), true);
    EXPECT_EQ(model->get(1).value("icon").toString(), "");
    // Reading past the end gives an empty map rather than an error.
    EXPECT_TRUE(model->get(5).isEmpty());

    // Same number of rows: views keep their delegates and are told the data changed.
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    // The two spies tell an in-place update apart from a full model reset.
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    auto flipped = rows.rows();
    flipped[0].installed = false;
    // flipped keeps both rows, so the model updates in place: one dataChanged and no reset, which
    // lets views keep their delegates.
    w->set_package_rows(flipped);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(model->get(0).value("installed").toBool());
    // The row count drops from 2 to 0, so this time the model resets once.
    w->set_package_rows({});
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model->count(), 0);

    // Every list property, with the role names of its record.
    w->set_popular_apps(std::vector<AppCardData>{{icon, "a.b.C", true, "C", "sum"}});
    w->set_recent_apps(std::vector<AppCardData>{{icon, "a.b.D", false, "D", "sum"}});
    w->set_categories(std::vector<CategoryItem>{{QColor("#3b82f6"), icon, "Game", "Games"}});
    w->set_active_transactions(
        std::vector<TransactionItem>{{"", icon, "t1", "VLC", 0.5F, "running", "install", "1"}});
    w->set_pending_transactions(
        std::vector<TransactionItem>{{"", icon, "", "GIMP", 0.0F, "pending", "update", "2"}});
    w->set_completed_transactions(std::vector<TransactionItem>{
        {"Cancelled", icon, "t3", "X", 1.0F, "failed", "remove", "3"}});
    w->set_available_updates(std::vector<PackageItem>{{"d", icon, "u.v.W", true, "W", "2"}});
    auto* ui = w->window_interface();
    EXPECT_EQ(ui->popularApps()->get(0).value("id").toString(), "a.b.C");
    EXPECT_EQ(ui->recentApps()->get(0).value("summary").toString(), "sum");
    EXPECT_EQ(ui->categories()->get(0).value("color").value<QColor>(), QColor("#3b82f6"));
    // 0.5F is stored as a float and read back as a double; 0.5 is exact in both, so plain equality
    // holds.
    EXPECT_EQ(ui->activeTransactions()->get(0).value("progress").toDouble(), 0.5);
    EXPECT_EQ(ui->pendingTransactions()->get(0).value("kind").toString(), "update");
    EXPECT_EQ(ui->completedTransactions()->get(0).value("error").toString(), "Cancelled");
    EXPECT_EQ(ui->availableUpdates()->get(0).value("version").toString(), "2");
    // List setters that take a std::vector still read back row by row through the getters.
    EXPECT_EQ(w->get_categories().row(0)->name, "Games");
    EXPECT_EQ(w->get_active_transactions().row(0)->progress, 0.5F);
    EXPECT_EQ(w->get_pending_transactions().size(), 1U);
    EXPECT_EQ(w->get_completed_transactions().row(0)->status, "failed");
    EXPECT_EQ(w->get_available_updates().row(0)->id, "u.v.W");
    EXPECT_EQ(w->get_popular_apps().row(0)->installed, true);
    EXPECT_EQ(w->get_recent_apps().row(0)->id, "a.b.D");
}

// Checks that images reach the interface as URL strings and that the detail record becomes a
// string-keyed map with camelCase keys.
TEST(AppWindowTest, ImagesAndDetailReachTheMarkup) {
    auto w = make_window();
    ASSERT_TRUE(w);
    auto* ui = w->window_interface();
    const auto home = fixture::fixture_icon(fixture::FixtureIcon::Home);
    w->set_home_icon(home);
    w->set_search_icon(fixture::fixture_icon(fixture::FixtureIcon::Search));
    w->set_settings_icon(fixture::fixture_icon(fixture::FixtureIcon::Settings));
    EXPECT_EQ(w->get_home_icon(), home);
    // The interface exposes each image as its url() string, not as the WindowImage itself.
    EXPECT_EQ(ui->homeIcon(), home.url());
    EXPECT_TRUE(ui->searchIcon().startsWith("image://vorel/"));
    EXPECT_FALSE(w->get_settings_icon().is_empty());

    AppDetailData detail;
    detail.age_rating = "12+";
    detail.short_name = "vlc";
    detail.flatpak_id = "org.videolan.VLC";
    detail.native_installed = true;
    detail.icon = home;
    detail.name = "VLC";
    w->set_detail(detail);
    EXPECT_EQ(w->get_detail(), detail);
    // Snake_case fields appear under camelCase keys, for example age_rating becomes "ageRating".
    const auto map = ui->detail();
    EXPECT_EQ(map.value("ageRating").toString(), "12+");
    EXPECT_EQ(map.value("shortName").toString(), "vlc");
    EXPECT_EQ(map.value("flatpakId").toString(), "org.videolan.VLC");
    EXPECT_TRUE(map.value("nativeInstalled").toBool());
    EXPECT_EQ(map.value("icon").toString(), home.url());
    // The map always holds 17 entries, including fields left at their defaults.
    EXPECT_EQ(map.size(), 17);

    const auto shot = fixture::fixture_icon(fixture::FixtureIcon::App, 64);
    // A default WindowImage becomes an empty QString at the same index, so screenshot positions
    // stay aligned.
    w->set_detail_screenshots(std::vector<WindowImage>{shot, WindowImage()});
    EXPECT_EQ(w->get_detail_screenshots().size(), 2U);
    EXPECT_EQ(ui->detailScreenshots(), (QStringList{shot.url(), QString()}));
}

// Registers a logging handler for every callback, fires each interface signal once, and compares
// the log against the expected names and arguments.
TEST(AppWindowTest, EveryCallbackReachesItsHandlerWithItsArguments) {
    auto w = make_window();
    ASSERT_TRUE(w);
    auto* ui = w->window_interface();
    QStringList log;
    // plain builds zero-argument handlers that log their name; arg builds one-string handlers that
    // log "name(arg)". Both capture log by reference, and log lives until the test ends.
    auto plain = [&log](const char* name) { return [&log, name] { log << name; }; };
    auto arg = [&log](const char* name) {
        return [&log, name](QString a) { log << QString("%1(%2)").arg(name, a); };
    };
    w->on_back_to_home(plain("back_to_home"));
    w->on_cancel_requested(arg("cancel_requested"));
    w->on_cancel_queued_requested(arg("cancel_queued_requested"));
    w->on_category_selected(arg("category_selected"));
    w->on_clear_completed_requested(plain("clear_completed_requested"));
    w->on_detail_requested(arg("detail_requested"));
    w->on_home_clicked(plain("home_clicked"));
    w->on_install_file_appimage_requested(plain("install_file_appimage_requested"));
    w->on_install_file_cancelled(plain("install_file_cancelled"));
    w->on_install_file_distrobox_requested(plain("install_file_distrobox_requested"));
    w->on_install_file_flatpak_requested(plain("install_file_flatpak_requested"));
    w->on_install_flatpakref_cancelled(plain("install_flatpakref_cancelled"));
    w->on_install_flatpakref_confirmed(plain("install_flatpakref_confirmed"));
    w->on_install_requested(arg("install_requested"));
    w->on_open_url(arg("open_url"));
    w->on_refresh_requested(plain("refresh_requested"));
    w->on_refresh_updates_requested(plain("refresh_updates_requested"));
    w->on_remove_requested(arg("remove_requested"));
    // The only two-argument handler; QString::arg with a bool formats true as "1", which the
    // expected log reflects.
    w->on_save_settings([&log](QString provider, bool ignore) {
        log << QString("save_settings(%1,%2)").arg(provider).arg(ignore);
    });
    w->on_search_requested(arg("search_requested"));
    w->on_update_all_requested(plain("update_all_requested"));
    w->on_update_requested(arg("update_requested"));

    // Fired the way the markup fires them.
    emit ui->backToHome();
    emit ui->cancelRequested("t-1");
    emit ui->cancelQueuedRequested("12");
    emit ui->categorySelected("Game");
    emit ui->clearCompletedRequested();
    emit ui->detailRequested("org.a.B");
    emit ui->homeClicked();
    emit ui->installFileAppimageRequested();
    emit ui->installFileCancelled();
    emit ui->installFileDistroboxRequested();
    emit ui->installFileFlatpakRequested();
    emit ui->installFlatpakrefCancelled();
    emit ui->installFlatpakrefConfirmed();
    emit ui->installRequested("org.a.B");
    emit ui->openUrl("https://example.org/");
    emit ui->refreshRequested();
    emit ui->refreshUpdatesRequested();
    emit ui->removeRequested("lutris:game");
    emit ui->saveSettings("Native", true);
    // Whitespace-only search text must reach the handler unchanged, neither trimmed nor dropped.
    emit ui->searchRequested("  ");
    emit ui->updateAllRequested();
    emit ui->updateRequested("appimage:tool");
    // The log order follows the emission order, one entry per signal.
    EXPECT_EQ(log, (QStringList{"back_to_home",
                                "cancel_requested(t-1)",
                                "cancel_queued_requested(12)",
                                "category_selected(Game)",
                                "clear_completed_requested",
                                "detail_requested(org.a.B)",
                                "home_clicked",
                                "install_file_appimage_requested",
                                "install_file_cancelled",
                                "install_file_distrobox_requested",
                                "install_file_flatpak_requested",
                                "install_flatpakref_cancelled",
                                "install_flatpakref_confirmed",
                                "install_requested(org.a.B)",
                                "open_url(https://example.org/)",
                                "refresh_requested",
                                "refresh_updates_requested",
                                "remove_requested(lutris:game)",
                                "save_settings(Native,1)",
                                "search_requested(  )",
                                "update_all_requested",
                                "update_requested(appimage:tool)"}));
}

// Covers three registration rules: a later registration replaces an earlier one, a missing handler
// is ignored, and a handler may replace itself while it runs.
TEST(AppWindowTest, RegistrationReplacesAndAMissingHandlerDoesNothing) {
    auto w = make_window();
    ASSERT_TRUE(w);
    auto* ui = w->window_interface();
    // Nothing registered yet: firing is harmless.
    emit ui->installFileAppimageRequested();
    emit ui->installRequested("x.y.z");

    QStringList log;
    w->on_install_requested([&log](QString id) { log << "first " + id; });
    // The second registration replaces the first, so only "second a.b.c" is logged.
    w->on_install_requested([&log](QString id) { log << "second " + id; });
    emit ui->installRequested("a.b.c");
    EXPECT_EQ(log, QStringList{"second a.b.c"});

    // A handler may replace itself while it runs; the running call finishes safely.
    int calls = 0;
    // The handler re-registers while it runs, then uses big, which belongs to the old closure. The
    // window must keep the running closure alive until it returns. The first emit adds 256 and the
    // second runs the new handler for 100, giving 356.
    w->on_home_clicked([&] {
        const std::string big(256, 'x');  // state owned by this closure, used after replacing
        w->on_home_clicked([&calls] { calls += 100; });
        calls += static_cast<int>(big.size());
    });
    emit ui->homeClicked();
    emit ui->homeClicked();
    EXPECT_EQ(calls, 356);

    // Registering nullptr clears the handler, so the next emit logs nothing and the log stays at
    // one entry.
    w->on_install_requested(nullptr);
    emit ui->installRequested("d.e.f");
    EXPECT_EQ(log.size(), 1);
}

// The invoke_ methods call the registered handler directly, with no navigation side effects.
TEST(AppWindowTest, InvokedDetailRequestLeavesThePreviousPageAlone) {
    auto w = make_window();
    ASSERT_TRUE(w);
    w->set_previous_page("installed");
    QString seen;
    w->on_detail_requested([&](QString id) { seen = id; });
    // The handler receives the id, while previous and current page stay as they were.
    w->invoke_detail_requested("org.gnome.Maps");
    EXPECT_EQ(seen, "org.gnome.Maps");
    EXPECT_EQ(w->get_previous_page(), "installed");
    EXPECT_EQ(w->get_current_page(), "home");

    int refreshed = 0;
    w->on_refresh_requested([&] { ++refreshed; });
    // The refresh handler runs exactly once, and the current page stays "home".
    w->invoke_refresh_requested();
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(w->get_current_page(), "home");
}

// A worker thread posts 50 closures through a weak handle; they must run on the main thread, in
// posting order, and only once the event loop runs.
TEST(AppWindowTest, PostsFromOtherThreadsRunOnTheMainThreadInOrder) {
    auto w = make_window();
    ASSERT_TRUE(w);
    // On the main thread, upgrading the weak handle yields the live window.
    const auto weak = w->as_weak();
    EXPECT_EQ(weak.upgrade(), w.get());
    const auto main_thread = QThread::currentThread();
    std::vector<int> order;
    std::atomic<bool> off_main_upgrade_null = false;
    std::thread worker([&] {
        // From another thread, upgrade yields null, so off-main code can reach the window only
        // through post.
        off_main_upgrade_null = weak.upgrade() == nullptr;
        for (int i = 0; i < 50; ++i) {
            // post returns true while the window lives; the closure is queued for the main thread
            // and given the window there.
            EXPECT_TRUE(weak.post([&order, i, main_thread](AppWindow& window) {
                EXPECT_EQ(QThread::currentThread(), main_thread);
                order.push_back(i);
                window.set_status_text(QString::number(i));
            }));
        }
    });
    worker.join();
    EXPECT_TRUE(off_main_upgrade_null);
    // Posted closures wait for the main loop to process events, so none have run when join
    // returns.
    EXPECT_TRUE(order.empty());  // nothing runs before the event loop does
    // Pumps events for up to 5 seconds until all 50 closures have run.
    ASSERT_TRUE(spin_until([&] { return order.size() == 50; }));
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[i], i);
    // The last closure sets "49", which agrees with the order checked above.
    EXPECT_EQ(w->get_status_text(), "49");
}

// Checks that closures queued before the window is destroyed never run, and that posting
// afterwards, or through an empty handle, fails.
TEST(AppWindowTest, PostsAfterTheWindowIsGoneAreDropped) {
    auto w = make_window();
    ASSERT_TRUE(w);
    const auto weak = w->as_weak();
    std::atomic<int> ran = 0;
    // Queued while the window lives, but the window closes before the event loop runs them.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(weak.post([&](AppWindow&) { ++ran; }));
    // Destroying the window before any events are processed must discard the three queued
    // closures.
    w.reset();
    spin();
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(weak.upgrade(), nullptr);

    bool posted = true;
    // Posting after destruction returns false and the closure never runs; posted is read only
    // after join.
    std::thread worker([&] { posted = weak.post([&](AppWindow&) { ++ran; }); });
    worker.join();
    spin();
    EXPECT_FALSE(posted);
    EXPECT_EQ(ran, 0);
    // A default-constructed weak handle refers to no window, so post returns false.
    EXPECT_FALSE(AppWindowWeak().post([&](AppWindow&) { ++ran; }));
}

// Checks that run() shows the window, keeps it open while posted work runs, and returns once the
// window is closed.
TEST(AppWindowTest, RunShowsTheWindowUntilItIsClosed) {
    auto w = make_window();
    ASSERT_TRUE(w);
    bool was_visible = false;
    // The closure runs only after run() starts the event loop. It records that the window is
    // visible, then closes it, which ends run.
    w->as_weak().post([&](AppWindow& window) {
        was_visible = window.quick_window()->isVisible();
        window.quick_window()->close();
    });
    // run returns a result whose ok() reports success after the window closes normally.
    const auto ran = w->run();
    EXPECT_TRUE(ran.ok());
    EXPECT_TRUE(was_visible);
    EXPECT_FALSE(w->quick_window()->isVisible());
}
