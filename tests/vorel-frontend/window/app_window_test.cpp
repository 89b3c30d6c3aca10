/*
 * Exercises the window on its own, with no daemon and no controller: the defaults of a fresh
 * window, scalar properties that read back and reach the QML markup, list properties and the item
 * models the markup reads, images and the detail map, signals reaching connected handlers, and
 * posting work to the main thread through a weak handle. Each test makes its own window through
 * make_window and must assert it is non-null before use. spin and spin_until pump the Qt event
 * loop so that queued posts and deferred updates can run, and find_item looks up a named QML item
 * below the window's content item.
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
#include "vorel-frontend/pages/detail/detail_page.h"
#include "vorel-frontend/pages/downloads/downloads_page.h"
#include "vorel-frontend/pages/home/home_page.h"
#include "vorel-frontend/pages/install_file/install_file_page.h"
#include "vorel-frontend/pages/install_reference/install_reference_page.h"
#include "vorel-frontend/pages/list/list_page.h"
#include "vorel-frontend/pages/settings/settings_page.h"
#include "vorel-frontend/window/app_window.h"

using namespace vorel::frontend;

namespace {

// Returns nullptr after recording a non-fatal failure with the creation error's message, so the
// test goes on to its own ASSERT_TRUE, which stops it there instead of dereferencing null.
std::unique_ptr<AppWindow> make_window() {
    auto created = AppWindow::create();
    if (!created) {
        ADD_FAILURE() << created.error().message.toStdString();
        return nullptr;
    }
    return std::move(created).value();
}

// Pumps events for a fixed time, for checks that something does not happen. Each processEvents
// call returns after at most 10 ms, so the loop overshoots `ms` by at most about that much.
void spin(int ms = 50) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Returns the predicate's final value rather than a timeout flag. If the loop stops on time but
// the condition became true during the last pass, the result is still true.
template <class Pred>
bool spin_until(Pred pred, int ms = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!pred() && timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return pred();
}

using vorel::test::find_in;

// Searches the QML item tree from the window's content item by name; returns nullptr when no item
// has that name, which the callers assert against.
QQuickItem* find_item(AppWindow& window, const char* name) {
    return find_in(window.quick_window()->contentItem(), QString::fromLatin1(name));
}

}  // namespace

TEST(AppWindowTest, FreshWindowHasEveryDefault) {
    auto w = make_window();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->state().current_page.value(), PageId::Home);
    EXPECT_EQ(w->state().previous_page.value(), PageId::Home);
    EXPECT_EQ(w->state().status_text.value(), "Ready");
    EXPECT_EQ(w->state().update_count.value(), 0);
    EXPECT_TRUE(w->state().home_icon.value().is_empty());
    EXPECT_TRUE(w->state().search_icon.value().is_empty());
    EXPECT_TRUE(w->state().settings_icon.value().is_empty());
    EXPECT_FALSE(w->page<HomePage>().loading.value());
    EXPECT_TRUE(w->page<HomePage>().popular_apps.rows().empty());
    EXPECT_TRUE(w->page<HomePage>().recent_apps.rows().empty());
    EXPECT_TRUE(w->page<HomePage>().categories.rows().empty());
    EXPECT_FALSE(w->page<ListPage>().loading.value());
    EXPECT_TRUE(w->page<ListPage>().package_rows.rows().empty());
    // A fresh window holds a value-initialized AppDetailData, so every detail field starts at its
    // default.
    EXPECT_EQ(w->page<DetailPage>().detail.value(), AppDetailData{});
    EXPECT_FALSE(w->page<DetailPage>().loading.value());
    EXPECT_FALSE(w->page<DetailPage>().busy.value());
    EXPECT_TRUE(w->page<DetailPage>().screenshots().empty());
    // The preferred provider starts as "Flatpak" and not as an empty string.
    EXPECT_EQ(w->page<SettingsPage>().preferred_provider.value(), "Flatpak");
    EXPECT_FALSE(w->page<SettingsPage>().ignore_native_preference.value());
    EXPECT_TRUE(w->page<DownloadsPage>().active_transactions.rows().empty());
    EXPECT_TRUE(w->page<DownloadsPage>().pending_transactions.rows().empty());
    EXPECT_TRUE(w->page<DownloadsPage>().completed_transactions.rows().empty());
    EXPECT_TRUE(w->page<DownloadsPage>().available_updates.rows().empty());
    EXPECT_FALSE(w->page<DownloadsPage>().updating_all.value());
    EXPECT_FALSE(w->page<DownloadsPage>().checking_updates.value());
    EXPECT_EQ(w->page<InstallFilePage>().file_name.value(), "");
    // path and alternative_id are plain members with no property wrapper, so they are compared
    // directly without value(); the next test gives them no QObject holder for the same reason.
    EXPECT_EQ(w->page<InstallFilePage>().path, "");
    EXPECT_FALSE(w->page<InstallFilePage>().is_appimage.value());
    EXPECT_FALSE(w->page<InstallFilePage>().has_alternative.value());
    EXPECT_FALSE(w->page<InstallFilePage>().alternative_searched.value());
    EXPECT_EQ(w->page<InstallFilePage>().alternative_id, "");
    EXPECT_EQ(w->page<InstallFilePage>().alternative_name.value(), "");
    EXPECT_EQ(w->page<InstallReferencePage>().name.value(), "");
    EXPECT_EQ(w->page<InstallReferencePage>().title.value(), "");
    EXPECT_EQ(w->page<InstallReferencePage>().url.value(), "");

    // The window's title, minimum size and icon are set at creation, before anything is shown.
    auto* quick = w->quick_window();
    EXPECT_EQ(quick->title(), "Vorel Software");
    EXPECT_EQ(quick->minimumWidth(), 900);
    EXPECT_EQ(quick->minimumHeight(), 640);
    EXPECT_FALSE(quick->icon().isNull());
    // Creating the window does not show it; only run() does, as the last test checks.
    EXPECT_FALSE(quick->isVisible());
    // The home page is there and the list page exists hidden.
    ASSERT_NE(find_item(*w, "homeScreen"), nullptr);
    // The list page is built up front and only hidden, so it can be found by name while the home
    // page is current.
    auto* list = find_item(*w, "packageListScreen");
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->isVisible());
}

TEST(AppWindowTest, ScalarPropertiesReadBackAndReachTheMarkup) {
    auto w = make_window();
    ASSERT_TRUE(w);
    QObject* ui = &w->state();
    QObject* home = &w->page<HomePage>();
    QObject* list = &w->page<ListPage>();
    QObject* detail = &w->page<DetailPage>();
    QObject* settings = &w->page<SettingsPage>();
    QObject* downloads = &w->page<DownloadsPage>();
    QObject* install_file = &w->page<InstallFilePage>();
    QObject* reference = &w->page<InstallReferencePage>();
    // set writes through the C++ side, get reads back through the same side, and holder plus
    // qml_name name the QObject property the markup binds to.
    struct Case {
        QObject* holder;  // what the markup reads it from; nullptr: kept for the controller only
        const char* qml_name;
        std::function<void()> set;
        std::function<QVariant()> get;
        QVariant expected;
    };
    // Two cases, path and alternativeId, have no holder, so for them only the C++ round trip is
    // checked.
    const std::vector<Case> cases = {
        {ui, "currentPage", [&] { w->state().current_page = PageId::Downloads; },
         [&] { return QVariant::fromValue(w->state().current_page.value()); },
         QVariant::fromValue(PageId::Downloads)},
        {ui, "previousPage", [&] { w->state().previous_page = PageId::Search; },
         [&] { return QVariant::fromValue(w->state().previous_page.value()); },
         QVariant::fromValue(PageId::Search)},
        {ui, "statusText", [&] { w->state().status_text = "Installed VLC."; },
         [&] { return QVariant(w->state().status_text.value()); }, QVariant("Installed VLC.")},
        {ui, "updateCount", [&] { w->state().update_count = 12; },
         [&] { return QVariant(w->state().update_count.value()); }, QVariant(12)},
        {home, "loading", [&] { w->page<HomePage>().loading = true; },
         [&] { return QVariant(w->page<HomePage>().loading.value()); }, QVariant(true)},
        {list, "loading", [&] { w->page<ListPage>().loading = true; },
         [&] { return QVariant(w->page<ListPage>().loading.value()); }, QVariant(true)},
        {detail, "loading", [&] { w->page<DetailPage>().loading = true; },
         [&] { return QVariant(w->page<DetailPage>().loading.value()); }, QVariant(true)},
        {detail, "busy", [&] { w->page<DetailPage>().busy = true; },
         [&] { return QVariant(w->page<DetailPage>().busy.value()); }, QVariant(true)},
        {settings, "preferredProvider",
         [&] { w->page<SettingsPage>().preferred_provider = "Native"; },
         [&] { return QVariant(w->page<SettingsPage>().preferred_provider.value()); },
         QVariant("Native")},
        {settings, "ignoreNativePreference",
         [&] { w->page<SettingsPage>().ignore_native_preference = true; },
         [&] { return QVariant(w->page<SettingsPage>().ignore_native_preference.value()); },
         QVariant(true)},
        {downloads, "updatingAll", [&] { w->page<DownloadsPage>().updating_all = true; },
         [&] { return QVariant(w->page<DownloadsPage>().updating_all.value()); }, QVariant(true)},
        {downloads, "checkingUpdates", [&] { w->page<DownloadsPage>().checking_updates = true; },
         [&] { return QVariant(w->page<DownloadsPage>().checking_updates.value()); },
         QVariant(true)},
        {install_file, "fileName", [&] { w->page<InstallFilePage>().file_name = "vlc.deb"; },
         [&] { return QVariant(w->page<InstallFilePage>().file_name.value()); },
         QVariant("vlc.deb")},
        {nullptr, "path", [&] { w->page<InstallFilePage>().path = "./dl/vlc.deb"; },
         [&] { return QVariant(w->page<InstallFilePage>().path); }, QVariant("./dl/vlc.deb")},
        {install_file, "isAppimage", [&] { w->page<InstallFilePage>().is_appimage = true; },
         [&] { return QVariant(w->page<InstallFilePage>().is_appimage.value()); }, QVariant(true)},
        {install_file, "hasAlternative", [&] { w->page<InstallFilePage>().has_alternative = true; },
         [&] { return QVariant(w->page<InstallFilePage>().has_alternative.value()); },
         QVariant(true)},
        {install_file, "alternativeSearched",
         [&] { w->page<InstallFilePage>().alternative_searched = true; },
         [&] { return QVariant(w->page<InstallFilePage>().alternative_searched.value()); },
         QVariant(true)},
        {nullptr, "alternativeId",
         [&] { w->page<InstallFilePage>().alternative_id = "org.videolan.VLC"; },
         [&] { return QVariant(w->page<InstallFilePage>().alternative_id); },
         QVariant("org.videolan.VLC")},
        {install_file, "alternativeName",
         [&] { w->page<InstallFilePage>().alternative_name = "VLC"; },
         [&] { return QVariant(w->page<InstallFilePage>().alternative_name.value()); },
         QVariant("VLC")},
        {reference, "name", [&] { w->page<InstallReferencePage>().name = "org.x.Y"; },
         [&] { return QVariant(w->page<InstallReferencePage>().name.value()); },
         QVariant("org.x.Y")},
        {reference, "title", [&] { w->page<InstallReferencePage>().title = "Y"; },
         [&] { return QVariant(w->page<InstallReferencePage>().title.value()); }, QVariant("Y")},
        {reference, "url", [&] { w->page<InstallReferencePage>().url = "https://x/y"; },
         [&] { return QVariant(w->page<InstallReferencePage>().url.value()); },
         QVariant("https://x/y")},
    };
    // Per case: set, read back in C++, read through the meta-object property, then set the same
    // value again with a spy on that property's notify signal. The spy is created after the first
    // set, so only the repeated set is counted, and a setter that notifies without comparing first
    // would show up as a count of 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.qml_name);
        c.set();
        EXPECT_EQ(c.get(), c.expected);
        if (!c.holder)
            continue;
        EXPECT_EQ(c.holder->property(c.qml_name), c.expected);
        // Setting the same value again changes nothing and notifies nobody.
        const int index = c.holder->metaObject()->indexOfProperty(c.qml_name);
        // A negative index means the holder has no property of that name, so a renamed property
        // fails here instead of spying on an invalid signal.
        ASSERT_GE(index, 0);
        const QMetaMethod notify = c.holder->metaObject()->property(index).notifySignal();
        QSignalSpy spy(c.holder, notify);
        c.set();
        EXPECT_EQ(spy.count(), 0);
    }
}

TEST(AppWindowTest, ListsAreReplacedWholeAndReadBackAsTheSameList) {
    auto w = make_window();
    ASSERT_TRUE(w);
    const auto icon = fixture::fixture_icon(fixture::FixtureIcon::App);
    // The second row has an empty WindowImage and empty strings, to see how missing data reaches
    // the model.
    SharedList<PackageItem> rows(std::vector<PackageItem>{
        {"Plays media", icon, "org.videolan.VLC", true, "VLC", "3.0"},
        {"", WindowImage(), "appimage:tool", false, "", ""},
    });
    w->page<ListPage>().package_rows.set(rows);
    const auto back = w->page<ListPage>().package_rows.rows();
    // Reading the list back yields the list that was set, as same_as tells, and not a rebuilt copy
    // of its rows.
    EXPECT_TRUE(back.same_as(rows));
    ASSERT_EQ(back.size(), 2U);
    EXPECT_EQ(back.row(0)->name, "VLC");
    EXPECT_FALSE(back.row(2).has_value());  // a missing row is reported, not invented

    // The model exposes exactly six roles, one named after each PackageItem field, and the markup
    // reads rows through these names.
    auto* model = w->page<ListPage>().packageRowsModel();
    EXPECT_EQ(model->roleNames().values().size(), 6);
    for (const char* field : {"description", "icon", "id", "installed", "name", "version"}) {
        EXPECT_TRUE(model->roleNames().values().contains(field)) << field;
    }
    const auto first = model->get(0);
    EXPECT_EQ(first.value("id").toString(), "org.videolan.VLC");
    // The icon role carries the image's url string; the empty image of the second row gives "".
    EXPECT_EQ(first.value("icon").toString(), icon.url());
    EXPECT_EQ(first.value("installed").toBool(), true);
    EXPECT_EQ(model->get(1).value("icon").toString(), "");
    // An index past the end gives an empty map rather than an error.
    EXPECT_TRUE(model->get(5).isEmpty());

    // Same number of rows: views keep their delegates and are told the data changed.
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    // Together with the reset spy, this tells whether the model kept its rows or rebuilt them.
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    auto flipped = rows.rows();
    flipped[0].installed = false;
    // Same row count, one field changed: one dataChanged and no reset, so views keep their
    // delegates.
    w->page<ListPage>().package_rows.set(flipped);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(model->get(0).value("installed").toBool());
    // A different row count (2 to 0) makes the model reset instead, and count() follows it.
    w->page<ListPage>().package_rows.set({});
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model->count(), 0);

    // Every list property, with the role names of its record.
    w->page<HomePage>().popular_apps.set(
        std::vector<AppCardData>{{icon, "a.b.C", true, "C", "sum"}});
    w->page<HomePage>().recent_apps.set(
        std::vector<AppCardData>{{icon, "a.b.D", false, "D", "sum"}});
    w->page<HomePage>().categories.set(
        std::vector<CategoryItem>{{QColor("#3b82f6"), icon, "Game", "Games"}});
    // Fields go in the record's declaration order; the reads below pick error, progress, kind and
    // status back out by role name, showing that the first field is the error and the fifth the
    // progress.
    w->page<DownloadsPage>().active_transactions.set(
        std::vector<TransactionItem>{{"", icon, "t1", "VLC", 0.5F, "running", "install", "1"}});
    w->page<DownloadsPage>().pending_transactions.set(
        std::vector<TransactionItem>{{"", icon, "", "GIMP", 0.0F, "pending", "update", "2"}});
    w->page<DownloadsPage>().completed_transactions.set(std::vector<TransactionItem>{
        {"Cancelled", icon, "t3", "X", 1.0F, "failed", "remove", "3"}});
    w->page<DownloadsPage>().available_updates.set(
        std::vector<PackageItem>{{"d", icon, "u.v.W", true, "W", "2"}});
    const HomePage& home = w->page<HomePage>();
    const DownloadsPage& downloads = w->page<DownloadsPage>();
    EXPECT_EQ(home.popularAppsModel()->get(0).value("id").toString(), "a.b.C");
    EXPECT_EQ(home.recentAppsModel()->get(0).value("summary").toString(), "sum");
    // A colour role comes back as a QColor value and not as its name string.
    EXPECT_EQ(home.categoriesModel()->get(0).value("color").value<QColor>(), QColor("#3b82f6"));
    // The float 0.5F reaches the model as the double 0.5; the value is exact in both types, so the
    // equality holds.
    EXPECT_EQ(downloads.activeModel()->get(0).value("progress").toDouble(), 0.5);
    EXPECT_EQ(downloads.pendingModel()->get(0).value("kind").toString(), "update");
    EXPECT_EQ(downloads.completedModel()->get(0).value("error").toString(), "Cancelled");
    EXPECT_EQ(downloads.updatesModel()->get(0).value("version").toString(), "2");
    EXPECT_EQ(w->page<HomePage>().categories.rows().row(0)->name, "Games");
    EXPECT_EQ(w->page<DownloadsPage>().active_transactions.rows().row(0)->progress, 0.5F);
    EXPECT_EQ(w->page<DownloadsPage>().pending_transactions.rows().size(), 1U);
    EXPECT_EQ(w->page<DownloadsPage>().completed_transactions.rows().row(0)->status, "failed");
    EXPECT_EQ(w->page<DownloadsPage>().available_updates.rows().row(0)->id, "u.v.W");
    EXPECT_EQ(w->page<HomePage>().popular_apps.rows().row(0)->installed, true);
    EXPECT_EQ(w->page<HomePage>().recent_apps.rows().row(0)->id, "a.b.D");
}

TEST(AppWindowTest, ImagesAndDetailReachTheMarkup) {
    auto w = make_window();
    ASSERT_TRUE(w);
    const auto home = fixture::fixture_icon(fixture::FixtureIcon::Home);
    w->state().home_icon = home;
    w->state().search_icon = fixture::fixture_icon(fixture::FixtureIcon::Search);
    w->state().settings_icon = fixture::fixture_icon(fixture::FixtureIcon::Settings);
    EXPECT_EQ(w->state().home_icon.value(), home);
    // The URL accessor returns the same string as the image's own url().
    EXPECT_EQ(w->state().homeIconUrl(), home.url());
    EXPECT_TRUE(w->state().searchIconUrl().startsWith("image://vorel/"));
    EXPECT_FALSE(w->state().settings_icon.value().is_empty());

    AppDetailData detail;
    detail.age_rating = "12+";
    detail.short_name = "vlc";
    detail.flatpak_id = "org.videolan.VLC";
    detail.native_installed = true;
    detail.icon = home;
    detail.name = "VLC";
    w->page<DetailPage>().detail = detail;
    EXPECT_EQ(w->page<DetailPage>().detail.value(), detail);
    // The detail reaches the markup as a map with camelCase keys made from the struct's field
    // names.
    const auto map = w->page<DetailPage>().detailMap();
    EXPECT_EQ(map.value("ageRating").toString(), "12+");
    EXPECT_EQ(map.value("shortName").toString(), "vlc");
    EXPECT_EQ(map.value("flatpakId").toString(), "org.videolan.VLC");
    EXPECT_TRUE(map.value("nativeInstalled").toBool());
    EXPECT_EQ(map.value("icon").toString(), home.url());
    // The map has exactly 17 keys, so a field added to or removed from AppDetailData must change
    // this count.
    EXPECT_EQ(map.size(), 17);

    const auto shot = fixture::fixture_icon(fixture::FixtureIcon::App, 64);
    // An empty image keeps its place in the list instead of being dropped.
    w->page<DetailPage>().set_screenshots(std::vector<WindowImage>{shot, WindowImage()});
    EXPECT_EQ(w->page<DetailPage>().screenshots().size(), 2U);
    // The empty screenshot maps to a null QString, so the URL list stays aligned with the
    // screenshots by index.
    EXPECT_EQ(w->page<DetailPage>().screenshotUrls(), (QStringList{shot.url(), QString()}));
}

TEST(AppWindowTest, EveryCallbackReachesItsHandlerWithItsArguments) {
    auto w = make_window();
    ASSERT_TRUE(w);
    WindowState* ui = &w->state();
    HomePage* home = &w->page<HomePage>();
    DetailPage* detail = &w->page<DetailPage>();
    DownloadsPage* downloads = &w->page<DownloadsPage>();
    InstallFilePage* install_file = &w->page<InstallFilePage>();
    InstallReferencePage* reference = &w->page<InstallReferencePage>();
    SettingsPage* settings = &w->page<SettingsPage>();
    QStringList log;
    // plain and arg build handlers that append their name, and for arg also the argument, to the
    // shared log; the names are string literals, which have static storage, so keeping the pointer
    // in the closure is enough.
    auto plain = [&log](const char* name) { return [&log, name] { log << name; }; };
    auto arg = [&log](const char* name) {
        return [&log, name](QString a) { log << QString("%1(%2)").arg(name, a); };
    };
    QObject::connect(ui, &WindowState::backToHome, plain("back_to_home"));
    QObject::connect(downloads, &DownloadsPage::cancelRequested, arg("cancel_requested"));
    QObject::connect(downloads, &DownloadsPage::cancelQueuedRequested,
                     arg("cancel_queued_requested"));
    QObject::connect(home, &HomePage::categorySelected, arg("category_selected"));
    QObject::connect(downloads, &DownloadsPage::clearCompletedRequested,
                     plain("clear_completed_requested"));
    QObject::connect(ui, &WindowState::detailRequested, arg("detail_requested"));
    QObject::connect(ui, &WindowState::homeClicked, plain("home_clicked"));
    QObject::connect(install_file, &InstallFilePage::appimageRequested,
                     plain("install_file_appimage_requested"));
    QObject::connect(install_file, &InstallFilePage::cancelled, plain("install_file_cancelled"));
    QObject::connect(install_file, &InstallFilePage::distroboxRequested,
                     plain("install_file_distrobox_requested"));
    QObject::connect(install_file, &InstallFilePage::flatpakRequested,
                     plain("install_file_flatpak_requested"));
    QObject::connect(reference, &InstallReferencePage::cancelled,
                     plain("install_flatpakref_cancelled"));
    QObject::connect(reference, &InstallReferencePage::confirmed,
                     plain("install_flatpakref_confirmed"));
    QObject::connect(ui, &WindowState::installRequested, arg("install_requested"));
    QObject::connect(detail, &DetailPage::openUrl, arg("open_url"));
    QObject::connect(ui, &WindowState::refreshRequested, plain("refresh_requested"));
    QObject::connect(ui, &WindowState::refreshUpdatesRequested, plain("refresh_updates_requested"));
    QObject::connect(ui, &WindowState::removeRequested, arg("remove_requested"));
    // The bool is formatted as a number, so true appears as 1 in "save_settings(Native,1)".
    QObject::connect(settings, &SettingsPage::saveRequested, [&log](QString provider, bool ignore) {
        log << QString("save_settings(%1,%2)").arg(provider).arg(ignore);
    });
    QObject::connect(ui, &WindowState::searchRequested, arg("search_requested"));
    QObject::connect(downloads, &DownloadsPage::updateAllRequested, plain("update_all_requested"));
    QObject::connect(ui, &WindowState::updateRequested, arg("update_requested"));

    // Fired the way the markup fires them.
    emit ui->backToHome();
    emit downloads->cancelRequested("t-1");
    emit downloads->cancelQueuedRequested("12");
    emit home->categorySelected("Game");
    emit downloads->clearCompletedRequested();
    emit ui->detailRequested("org.a.B");
    emit ui->homeClicked();
    emit install_file->appimageRequested();
    emit install_file->cancelled();
    emit install_file->distroboxRequested();
    emit install_file->flatpakRequested();
    emit reference->cancelled();
    emit reference->confirmed();
    emit ui->installRequested("org.a.B");
    emit detail->openUrl("https://example.org/");
    emit ui->refreshRequested();
    emit ui->refreshUpdatesRequested();
    emit ui->removeRequested("lutris:game");
    emit settings->saveRequested("Native", true);
    // A blank search string reaches the handler as given, with its spaces untrimmed.
    emit ui->searchRequested("  ");
    emit downloads->updateAllRequested();
    emit ui->updateRequested("appimage:tool");
    // Connections made without a context object on this thread are direct, so each handler runs
    // inside its emit and the log order equals the emit order.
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

TEST(AppWindowTest, RegistrationReplacesAndAMissingHandlerDoesNothing) {
    auto w = make_window();
    ASSERT_TRUE(w);
    WindowState* ui = &w->state();
    // Nothing connected yet: firing is harmless.
    emit w->page<InstallFilePage>().appimageRequested();
    emit ui->installRequested("x.y.z");

    // A handler is replaced by dropping its connection and making another.
    QStringList log;
    auto first = QObject::connect(ui, &WindowState::installRequested, ui,
                                  [&log](QString id) { log << "first " + id; });
    // Dropping the connection before the emit means only the second handler logs.
    QObject::disconnect(first);
    auto second = QObject::connect(ui, &WindowState::installRequested, ui,
                                   [&log](QString id) { log << "second " + id; });
    emit ui->installRequested("a.b.c");
    EXPECT_EQ(log, QStringList{"second a.b.c"});

    // A handler may replace itself while it runs; the running call finishes safely.
    int calls = 0;
    // The connection is held in a shared_ptr captured by value, so the lambda can reach its own
    // connection and disconnect itself.
    auto own = std::make_shared<QMetaObject::Connection>();
    *own = QObject::connect(ui, &WindowState::homeClicked, ui, [&, own] {
        const std::string big(256, 'x');  // state owned by this closure, used after replacing
        QObject::disconnect(*own);
        // A connection made while the signal is being emitted is not called in that same emission.
        // Trace: the first emit runs only the old handler, which adds 256; the second runs only
        // the new one, which adds 100; 256 + 100 = 356.
        QObject::connect(ui, &WindowState::homeClicked, ui, [&calls] { calls += 100; });
        calls += static_cast<int>(big.size());
    });
    emit ui->homeClicked();
    emit ui->homeClicked();
    EXPECT_EQ(calls, 356);

    QObject::disconnect(second);
    emit ui->installRequested("d.e.f");
    // After the second handler is disconnected, the last emit logs nothing, so the log still holds
    // one entry.
    EXPECT_EQ(log.size(), 1);
}

TEST(AppWindowTest, InvokedDetailRequestLeavesThePreviousPageAlone) {
    auto w = make_window();
    ASSERT_TRUE(w);
    w->state().previous_page = PageId::Installed;
    QString seen;
    QObject::connect(&w->state(), &WindowState::detailRequested, &w->state(),
                     [&](QString id) { seen = id; });
    emit w->state().detailRequested("org.gnome.Maps");
    EXPECT_EQ(seen, "org.gnome.Maps");
    // Emitting detailRequested directly only calls its handlers; it changes neither the previous
    // page nor the current one.
    EXPECT_EQ(w->state().previous_page.value(), PageId::Installed);
    EXPECT_EQ(w->state().current_page.value(), PageId::Home);

    int refreshed = 0;
    QObject::connect(&w->state(), &WindowState::refreshRequested, &w->state(),
                     [&] { ++refreshed; });
    // A direct refreshRequested likewise runs its handler once and leaves the current page on
    // Home.
    emit w->state().refreshRequested();
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(w->state().current_page.value(), PageId::Home);
}

TEST(AppWindowTest, PostsFromOtherThreadsRunOnTheMainThreadInOrder) {
    auto w = make_window();
    ASSERT_TRUE(w);
    const auto weak = w->as_weak();
    // On the main thread the weak handle upgrades to the live window.
    EXPECT_EQ(weak.upgrade(), w.get());
    const auto main_thread = QThread::currentThread();
    std::vector<int> order;
    std::atomic<bool> off_main_upgrade_null = false;
    std::thread worker([&] {
        // Off the main thread upgrade returns null, as checked after the join, so worker threads
        // reach the window only through post.
        off_main_upgrade_null = weak.upgrade() == nullptr;
        for (int i = 0; i < 50; ++i) {
            // post returns true while the window lives; the closure later runs on the main thread,
            // which is why order needs no lock.
            EXPECT_TRUE(weak.post([&order, i, main_thread](AppWindow& window) {
                EXPECT_EQ(QThread::currentThread(), main_thread);
                order.push_back(i);
                window.state().status_text = QString::number(i);
            }));
        }
    });
    worker.join();
    EXPECT_TRUE(off_main_upgrade_null);
    // After the worker has finished, nothing has run yet: posts wait for the event loop to process
    // them.
    EXPECT_TRUE(order.empty());  // nothing runs before the event loop does
    ASSERT_TRUE(spin_until([&] { return order.size() == 50; }));
    // The closures ran in the order posted: 0 to 49.
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[i], i);
    // Each post overwrote the status text, so the last one posted decides it.
    EXPECT_EQ(w->state().status_text.value(), "49");
}

TEST(AppWindowTest, PostsAfterTheWindowIsGoneAreDropped) {
    auto w = make_window();
    ASSERT_TRUE(w);
    const auto weak = w->as_weak();
    std::atomic<int> ran = 0;
    // Queued while the window lives, but the window closes before the event loop runs them.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(weak.post([&](AppWindow&) { ++ran; }));
    // The window is destroyed while its three posts are still queued; spinning afterwards runs
    // none of them.
    w.reset();
    spin();
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(weak.upgrade(), nullptr);

    bool posted = true;
    // posted starts true, so the check below sees the worker's result; join orders the worker's
    // write before the main thread's read.
    std::thread worker([&] { posted = weak.post([&](AppWindow&) { ++ran; }); });
    worker.join();
    spin();
    EXPECT_FALSE(posted);
    EXPECT_EQ(ran, 0);
    // A default-constructed weak handle refers to no window and refuses every post.
    EXPECT_FALSE(AppWindowWeak().post([&](AppWindow&) { ++ran; }));
}

TEST(AppWindowTest, RunShowsTheWindowUntilItIsClosed) {
    auto w = make_window();
    ASSERT_TRUE(w);
    bool was_visible = false;
    // The closure runs only once run() enters the event loop; it records that the window is shown,
    // then closes it, which ends run().
    w->as_weak().post([&](AppWindow& window) {
        was_visible = window.quick_window()->isVisible();
        window.quick_window()->close();
    });
    // run() returns a result that reports success when the window is closed normally.
    const auto ran = w->run();
    EXPECT_TRUE(ran.ok());
    EXPECT_TRUE(was_visible);
    // After run() returns, the window is no longer visible.
    EXPECT_FALSE(w->quick_window()->isVisible());
}
