// The callback handlers' immediate effects, on the real window (offscreen).

#include <QDir>
#include <QFile>

#include "libvorel/settings.h"
#include "tests/vorel-frontend/controller_fixture.h"
#include "vorel-frontend/app/handlers.h"
#include "vorel-frontend/pages/detail/detail_page.h"
#include "vorel-frontend/pages/downloads/downloads_page.h"
#include "vorel-frontend/pages/home/home_page.h"
#include "vorel-frontend/pages/install_file/install_file_page.h"
#include "vorel-frontend/pages/install_reference/install_reference_page.h"
#include "vorel-frontend/pages/list/list_page.h"
#include "vorel-frontend/pages/settings/settings_page.h"

namespace vorel::test {
namespace {

using frontend::PackageItem;
using frontend::SharedList;

// Every test here calls start(true), so each one begins with the window up and the daemon on the
// bus before the handlers are exercised.
class Handlers : public ControllerTest {
protected:
    void SetUp() override { start(/*with_daemon=*/true); }
};

// A query of only spaces and a tab is dropped before any state changes. Loading stays false, and
// the status text set just before is left as it was.
TEST_F(Handlers, BlankSearchChangesNothing) {
    window->state().status_text = "Ready";
    emit ui()->searchRequested("   \t ");
    EXPECT_FALSE(window->page<ListPage>().loading.value());
    EXPECT_EQ(window->state().status_text.value(), "Ready");
}

// Each request sets its waiting state synchronously inside emit, before any reply arrives. loading
// is reset between steps so that each check sees only the effect of its own request.
TEST_F(Handlers, WaitingStatesAreSetAtOnce) {
    emit ui()->searchRequested("  vlc ");
    EXPECT_TRUE(window->page<ListPage>().loading.value());
    EXPECT_EQ(window->state().status_text.value(), "Searching...");

    window->page<ListPage>().loading = false;
    emit ui()->refreshRequested();
    EXPECT_TRUE(window->page<ListPage>().loading.value());
    EXPECT_EQ(window->state().status_text.value(), "Loading installed apps...");

    window->page<ListPage>().loading = false;
    // Picking a category from Home switches to the search page and names the category in the
    // status text ("Loading AudioVideo...").
    window->state().current_page = PageId::Home;
    emit window->page<HomePage>().categorySelected("AudioVideo");
    EXPECT_EQ(window->state().current_page.value(), PageId::Search);
    EXPECT_TRUE(window->page<ListPage>().loading.value());
    EXPECT_EQ(window->state().status_text.value(), "Loading AudioVideo...");

    emit ui()->refreshUpdatesRequested();
    EXPECT_TRUE(window->page<DownloadsPage>().checking_updates.value());
    EXPECT_EQ(window->state().status_text.value(), "Checking for updates...");

    // previous_page is set beforehand so the test can show that the detail request leaves it
    // untouched. The old screenshots must also be cleared at once.
    window->state().previous_page = PageId::Search;
    emit ui()->detailRequested("org.gnome.Maps");
    EXPECT_EQ(window->state().current_page.value(), PageId::Detail);
    EXPECT_TRUE(window->page<DetailPage>().loading.value());
    EXPECT_TRUE(window->page<DetailPage>().screenshots().empty());
    EXPECT_EQ(window->state().previous_page.value(), PageId::Search);
}

// Only "Native", "Flatpak", "Lutris" and "AppImage" are recognised, and "Native" is stored as
// Provider::Distrobox. Any other text, including "", lower-case "native" and "Distrobox", becomes
// Flatpak.
TEST_F(Handlers, SaveSettingsMapsTheProviderName) {
    const std::vector<std::pair<QString, Provider>> cases = {
        {"Native", Provider::Distrobox}, {"Flatpak", Provider::Flatpak},
        {"Lutris", Provider::Lutris},    {"AppImage", Provider::AppImage},
        {"", Provider::Flatpak},         {"native", Provider::Flatpak},
        {"Distrobox", Provider::Flatpak}};
    for (const auto& [name, provider] : cases) {
        SCOPED_TRACE(name.toStdString());
        // The flag is true only for the empty name, so both values of ignore_native_preference are
        // written across the table.
        emit window->page<SettingsPage>().saveRequested(name, name.isEmpty());
        // Settings::load reads the file back, proving the save reached disk and did not only
        // update memory.
        const Settings saved = Settings::load();
        EXPECT_EQ(saved.preferred_provider, provider);
        EXPECT_EQ(saved.ignore_native_preference, name.isEmpty());
        // with() runs the lambda on the locked Settings. Returning s from a lambda without a
        // declared return type yields a copy.
        const Settings shared = state.shared_settings->with([](Settings& s) { return s; });
        EXPECT_EQ(shared, saved);
    }
    // No window property is written by a save.
    EXPECT_EQ(window->page<SettingsPage>().preferred_provider.value(), "Flatpak");
}

// When writing fails, the shared in-memory settings still take the new values.
TEST_F(Handlers, FailedSaveKeepsTheValuesInMemory) {
    // The configuration folder is a file: the save cannot succeed.
    const QString config = env.config_home();
    // The folder is removed first so that a plain file can be created under the same name.
    QDir(config).removeRecursively();
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // "Native" with true is expected below as Provider::Distrobox with ignore_native_preference
    // set.
    emit window->page<SettingsPage>().saveRequested("Native", true);
    const Settings shared = state.shared_settings->with([](Settings& s) { return s; });
    EXPECT_EQ(shared.preferred_provider, Provider::Distrobox);
    EXPECT_TRUE(shared.ignore_native_preference);
}

// The open detail matches on any of its Flatpak, native or Lutris ids. The list rows are consulted
// before the available updates, so "org.b.B" gives "From Rows", and within one source the first
// match wins. An id found nowhere is returned as is, and ids compare case-sensitively ("ORG.B.B").
TEST_F(Handlers, DisplayNames) {
    frontend::AppDetailData detail;
    detail.flatpak_id = "org.a.Flat";
    detail.native_id = "distrobox:vorel-debian:a:deb";
    detail.lutris_id = "lutris:a";
    detail.name = "From Detail";
    window->page<DetailPage>().detail = detail;
    window->page<ListPage>().package_rows.set(SharedList<PackageItem>(
        {row("org.b.B", "From Rows", false), row("org.b.B", "Second Row", false)}));
    window->page<DownloadsPage>().available_updates.set(SharedList<PackageItem>(
        {row("org.b.B", "From Updates", true), row("org.c.C", "Update C", true)}));
    const std::vector<std::pair<QString, QString>> cases = {
        {"org.a.Flat", "From Detail"}, {"distrobox:vorel-debian:a:deb", "From Detail"},
        {"lutris:a", "From Detail"},   {"org.b.B", "From Rows"},
        {"org.c.C", "Update C"},       {"org.d.D", "org.d.D"},
        {"ORG.B.B", "ORG.B.B"}};
    for (const auto& [id, name] : cases)
        EXPECT_EQ(frontend::handlers::get_display_name(*window, id), name) << id.toStdString();
}

// The handlers capture the path and file name given at registration. The tracked entry records the
// path as package_id and the file name as its name, with kind "install" and from_detail false.
TEST_F(Handlers, InstallFilePageButtons) {
    frontend::handlers::register_install_file_handlers(*window, state, "/home/u/vlc_3.0_amd64.deb",
                                                       "vlc_3.0_amd64.deb");
    // Holding replies keeps the first install pending, which makes the second button press a
    // duplicate that adds no entry.
    daemon->hold_operation_replies = true;
    emit window->page<InstallFilePage>().distroboxRequested();
    EXPECT_EQ(window->state().current_page.value(), PageId::Downloads);
    emit window->page<InstallFilePage>()
        .appimageRequested();  // same id and kind: a duplicate while pending
    ASSERT_EQ(entries().size(), 1u);
    EXPECT_EQ(entries()[0].package_id, "/home/u/vlc_3.0_amd64.deb");
    EXPECT_EQ(entries()[0].name, "vlc_3.0_amd64.deb");
    EXPECT_EQ(entries()[0].kind, "install");
    EXPECT_FALSE(entries()[0].from_detail);
    ASSERT_TRUE(wait_until([&] { return daemon->calls_of("InstallPackage").size() == 1; }));
    EXPECT_EQ(daemon->calls_of("InstallPackage"), QStringList{"/home/u/vlc_3.0_amd64.deb"});
    // Releases the held reply so the first install can finish before the remaining steps.
    daemon->release_replies();

    QStringList details;
    QObject::connect(&window->state(), &WindowState::detailRequested, &window->state(),
                     [&](QString id) { details.append(id); });
    // The Flatpak button does not install the file: it requests the detail of alternative_id
    // through the window state's detailRequested signal.
    window->page<InstallFilePage>().alternative_id = "org.videolan.VLC";
    emit window->page<InstallFilePage>().flatpakRequested();
    EXPECT_EQ(details, QStringList{"org.videolan.VLC"});

    window->state().current_page = PageId::InstallFile;
    // Cancelling the install-file page returns to Home.
    emit window->page<InstallFilePage>().cancelled();
    EXPECT_EQ(window->state().current_page.value(), PageId::Home);
}

// Registered without any reference having been downloaded. Cancelling tracks nothing, while
// confirming tracks one "flatpakref" entry keyed by the address and calls InstallFlatpakref with
// it.
TEST_F(Handlers, FlatpakrefPageButtons) {
    frontend::handlers::register_flatpakref_handlers(*window, state, "http://h/x.flatpakref");
    window->state().current_page = PageId::InstallReference;
    emit window->page<InstallReferencePage>().cancelled();
    EXPECT_EQ(window->state().current_page.value(), PageId::Home);
    EXPECT_TRUE(entries().empty());

    // After a failed download the title is empty, and so is the row's name.
    emit window->page<InstallReferencePage>().confirmed();
    ASSERT_EQ(entries().size(), 1u);
    EXPECT_EQ(entries()[0].kind, "flatpakref");
    EXPECT_EQ(entries()[0].package_id, "http://h/x.flatpakref");
    EXPECT_EQ(entries()[0].name, "");
    ASSERT_TRUE(wait_until([&] { return daemon->calls_of("InstallFlatpakref").size() == 1; }));
}

// Without registration these buttons have no handler. settle() lets any queued work run, and
// afterwards nothing is tracked and the page is still Home.
TEST_F(Handlers, PageButtonsWithoutACommandLineDoNothing) {
    emit window->page<InstallFilePage>().appimageRequested();
    emit window->page<InstallReferencePage>().confirmed();
    settle();
    EXPECT_TRUE(entries().empty());
    EXPECT_EQ(window->state().current_page.value(), PageId::Home);
}

// The four installs are arranged so every state is present when clearing: the first is pending
// behind held replies, the second completed, the third running and the fourth failed. Clearing
// removes only the completed and failed entries and keeps the other two in their original order.
TEST_F(Handlers, ClearAllKeepsPendingAndRunningInOrder) {
    daemon->hold_operation_replies = true;
    emit ui()->installRequested("org.p.P");  // stays pending
    ASSERT_TRUE(wait_until([&] { return daemon->issued_ids().size() == 1; }));
    // Later calls get replies again, while the first one stays held.
    daemon->hold_operation_replies = false;
    emit ui()->installRequested("org.c.C");
    ASSERT_TRUE(wait_until([&] { return daemon->issued_ids().size() == 2; }));
    emit ui()->installRequested("org.r.R");
    ASSERT_TRUE(wait_until([&] { return daemon->issued_ids().size() == 3; }));
    emit ui()->installRequested("org.f.F");
    // The fourth entry must be Running before the finish signals are sent.
    ASSERT_TRUE(wait_until([&] {
        return daemon->issued_ids().size() == 4 &&
               entries()[3].state == frontend::TrackedState::Running;
    }));
    daemon->emit_finished(daemon->issued_ids()[1], true, "Installation successful");
    daemon->emit_finished(daemon->issued_ids()[3], false, "no");
    ASSERT_TRUE(wait_until(
        [&] { return window->page<DownloadsPage>().completed_transactions.rows().size() == 2; }));
    // The completed and the failed rows together make up the two completed_transactions rows
    // awaited above.
    emit window->page<DownloadsPage>().clearCompletedRequested();
    ASSERT_EQ(entries().size(), 2u);
    EXPECT_EQ(entries()[0].package_id, "org.p.P");
    EXPECT_EQ(entries()[1].package_id, "org.r.R");
    ASSERT_TRUE(wait_until(
        [&] { return window->page<DownloadsPage>().completed_transactions.rows().empty(); }));
    EXPECT_EQ(window->page<DownloadsPage>().pending_transactions.rows().size(), 1u);
    EXPECT_EQ(window->page<DownloadsPage>().active_transactions.rows().size(), 1u);
    // Once the held reply arrives, the pending entry starts too, giving two active rows.
    daemon->release_replies();
    ASSERT_TRUE(wait_until(
        [&] { return window->page<DownloadsPage>().active_transactions.rows().size() == 2; }));
}

// Only http and https links reach the opener. A link containing a space is refused as well. The
// refused links are sent first, and the log must end up holding exactly the two accepted links.
TEST_F(Handlers, OpenUrlStartsTheOpenerOnlyForWebLinks) {
    // A recording stand-in for the desktop's opener, first on PATH.
    const QString bin = env.root() + "/bin";
    const QString log = env.root() + "/opened.log";
    QDir().mkpath(bin);
    QFile script(bin + "/xdg-open");
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script appends the argument count and the first argument. "1|link" therefore shows each
    // link arrived as one argument with characters such as ";" and "$(" unchanged.
    script.write(
        QStringLiteral("#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '%1'\n").arg(log).toUtf8());
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Putting bin first on PATH makes this xdg-open the one found.
    env.set("PATH", (bin + ":" + qEnvironmentVariable("PATH")).toUtf8());

    for (const QString& link : QStringList{"file:///etc/passwd", "--help", "/etc/passwd", "",
                                           "ftp://x.org/", "https://example.org/a b"}) {
        emit window->page<DetailPage>().openUrl(link);
    }
    emit window->page<DetailPage>().openUrl("https://apps.example.org/vlc");
    emit window->page<DetailPage>().openUrl("https://example.org/a?x=1;$(rm%20-rf)");
    ASSERT_TRUE(wait_until([&] {
        QFile f(log);
        return f.open(QIODevice::ReadOnly) && f.readAll().count('\n') >= 2;
    }));
    // The extra wait gives any late opener run for a refused link time to reach the log before the
    // log is compared.
    spin_for(300);
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    // Sorting removes any dependence on which of the two opener processes wrote first.
    lines.sort();
    EXPECT_EQ(lines, (QStringList{"1|https://apps.example.org/vlc",
                                  "1|https://example.org/a?x=1;$(rm%20-rf)"}));
}

}  // namespace
}  // namespace vorel::test
