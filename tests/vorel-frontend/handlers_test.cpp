// The callback handlers' immediate effects, on the real window (offscreen).

#include <QDir>
#include <QFile>

#include "libvorel/settings.h"
#include "tests/vorel-frontend/controller_fixture.h"
#include "vorel-frontend/app/handlers.h"

namespace vorel::test {
namespace {

using frontend::PackageItem;
using frontend::SharedList;

// Every test gets a fresh offscreen window whose controller is connected to the scripted daemon on
// a private bus.
class Handlers : public ControllerTest {
protected:
    void SetUp() override { start(/*with_daemon=*/true); }
};

// A query of only whitespace is dropped before any state is touched, so neither the loading flag
// nor the status text changes.
TEST_F(Handlers, BlankSearchChangesNothing) {
    window->set_status_text("Ready");
    emit ui()->searchRequested("   \t ");
    EXPECT_FALSE(window->get_list_loading());
    EXPECT_EQ(window->get_status_text(), "Ready");
}

// Each request sets its waiting flag and status text synchronously, before any bus reply is
// handled; list_loading is reset between steps so each check sees that handler's own write.
TEST_F(Handlers, WaitingStatesAreSetAtOnce) {
    emit ui()->searchRequested("  vlc ");
    EXPECT_TRUE(window->get_list_loading());
    EXPECT_EQ(window->get_status_text(), "Searching...");

    window->set_list_loading(false);
    emit ui()->refreshRequested();
    EXPECT_TRUE(window->get_list_loading());
    EXPECT_EQ(window->get_status_text(), "Loading installed apps...");

    window->set_list_loading(false);
    window->set_current_page("home");
    // A category choice also switches from home to the search page and names the category in the
    // status.
    emit ui()->categorySelected("AudioVideo");
    EXPECT_EQ(window->get_current_page(), "search");
    EXPECT_TRUE(window->get_list_loading());
    EXPECT_EQ(window->get_status_text(), "Loading AudioVideo...");

    emit ui()->refreshUpdatesRequested();
    EXPECT_TRUE(window->get_checking_updates());
    EXPECT_EQ(window->get_status_text(), "Checking for updates...");

    window->set_previous_page("search");
    // Opening a detail switches to the detail page and clears old screenshots, but leaves
    // previous_page as the caller set it.
    emit ui()->detailRequested("org.gnome.Maps");
    EXPECT_EQ(window->get_current_page(), "detail");
    EXPECT_TRUE(window->get_detail_loading());
    EXPECT_TRUE(window->get_detail_screenshots().empty());
    EXPECT_EQ(window->get_previous_page(), "search");
}

TEST_F(Handlers, SaveSettingsMapsTheProviderName) {
    // Only the four exact names map to providers, with Native meaning Distrobox; anything else,
    // including empty, lower-case native or Distrobox, falls back to Flatpak.
    const std::vector<std::pair<QString, Provider>> cases = {
        {"Native", Provider::Distrobox}, {"Flatpak", Provider::Flatpak},
        {"Lutris", Provider::Lutris},    {"AppImage", Provider::AppImage},
        {"", Provider::Flatpak},         {"native", Provider::Flatpak},
        {"Distrobox", Provider::Flatpak}};
    for (const auto& [name, provider] : cases) {
        SCOPED_TRACE(name.toStdString());
        // The ignore flag is true only for the empty name, so both of its values are saved.
        emit ui()->saveSettings(name, name.isEmpty());
        const Settings saved = Settings::load();
        EXPECT_EQ(saved.preferred_provider, provider);
        EXPECT_EQ(saved.ignore_native_preference, name.isEmpty());
        // After each save, the shared in-memory settings equal what is read back from disk.
        const Settings shared = state.shared_settings->with([](Settings& s) { return s; });
        EXPECT_EQ(shared, saved);
    }
    // No window property is written by a save.
    EXPECT_EQ(window->get_preferred_provider(), "Flatpak");
}

TEST_F(Handlers, FailedSaveKeepsTheValuesInMemory) {
    // The configuration folder is a file: the save cannot succeed.
    const QString config = env.config_home();
    // With the configuration folder replaced by a plain file, the write has nowhere to go.
    QDir(config).removeRecursively();
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Even though the save fails, the shared settings still take the new values.
    emit ui()->saveSettings("Native", true);
    const Settings shared = state.shared_settings->with([](Settings& s) { return s; });
    EXPECT_EQ(shared.preferred_provider, Provider::Distrobox);
    EXPECT_TRUE(shared.ignore_native_preference);
}

TEST_F(Handlers, DisplayNames) {
    frontend::AppDetailData detail;
    detail.flatpak_id = "org.a.Flat";
    detail.native_id = "distrobox:vorel-debian:a:deb";
    detail.lutris_id = "lutris:a";
    detail.name = "From Detail";
    window->set_detail(detail);
    window->set_package_rows(SharedList<PackageItem>(
        {row("org.b.B", "From Rows", false), row("org.b.B", "Second Row", false)}));
    window->set_available_updates(SharedList<PackageItem>(
        {row("org.b.B", "From Updates", true), row("org.c.C", "Update C", true)}));
    // Name lookup order: any of the detail's three ids gives the detail's name; then the first
    // matching package row, ahead of a later row and of updates; then the available updates;
    // otherwise the id itself. Matching is case-sensitive, so ORG.B.B falls through.
    const std::vector<std::pair<QString, QString>> cases = {
        {"org.a.Flat", "From Detail"}, {"distrobox:vorel-debian:a:deb", "From Detail"},
        {"lutris:a", "From Detail"},   {"org.b.B", "From Rows"},
        {"org.c.C", "Update C"},       {"org.d.D", "org.d.D"},
        {"ORG.B.B", "ORG.B.B"}};
    for (const auto& [id, name] : cases)
        EXPECT_EQ(frontend::handlers::get_display_name(*window, id), name) << id.toStdString();
}

TEST_F(Handlers, InstallFilePageButtons) {
    // The file path becomes the transaction's package id and the file name its shown name.
    frontend::handlers::register_install_file_handlers(*window, state, "/home/u/vlc_3.0_amd64.deb",
                                                       "vlc_3.0_amd64.deb");
    // Holding replies keeps the first install pending, so the second button press meets it.
    daemon->hold_operation_replies = true;
    emit ui()->installFileDistroboxRequested();
    EXPECT_EQ(window->get_current_page(), "downloads");
    // The AppImage button gives the same id and kind install, so while the first is pending it is
    // dropped: one entry and one InstallPackage call.
    emit ui()->installFileAppimageRequested();  // same id and kind: a duplicate while pending
    ASSERT_EQ(entries().size(), 1u);
    EXPECT_EQ(entries()[0].package_id, "/home/u/vlc_3.0_amd64.deb");
    EXPECT_EQ(entries()[0].name, "vlc_3.0_amd64.deb");
    EXPECT_EQ(entries()[0].kind, "install");
    EXPECT_FALSE(entries()[0].from_detail);
    ASSERT_TRUE(wait_until([&] { return daemon->calls_of("InstallPackage").size() == 1; }));
    EXPECT_EQ(daemon->calls_of("InstallPackage"), QStringList{"/home/u/vlc_3.0_amd64.deb"});
    daemon->release_replies();

    QStringList details;
    window->on_detail_requested([&](QString id) { details.append(id); });
    // With an alternative id set, the Flatpak button opens that id's detail page instead of
    // starting an install.
    window->set_install_file_alternative_id("org.videolan.VLC");
    emit ui()->installFileFlatpakRequested();
    EXPECT_EQ(details, QStringList{"org.videolan.VLC"});

    window->set_current_page("install-file");
    emit ui()->installFileCancelled();
    EXPECT_EQ(window->get_current_page(), "home");
}

TEST_F(Handlers, FlatpakrefPageButtons) {
    frontend::handlers::register_flatpakref_handlers(*window, state, "http://h/x.flatpakref");
    window->set_current_page("install-flatpakref");
    // Cancelling goes home and queues nothing.
    emit ui()->installFlatpakrefCancelled();
    EXPECT_EQ(window->get_current_page(), "home");
    EXPECT_TRUE(entries().empty());

    // After a failed download the title is empty, and so is the row's name.
    emit ui()->installFlatpakrefConfirmed();
    // The confirmed install is still queued, with kind flatpakref and the URL as id, and reaches
    // the daemon's InstallFlatpakref.
    ASSERT_EQ(entries().size(), 1u);
    EXPECT_EQ(entries()[0].kind, "flatpakref");
    EXPECT_EQ(entries()[0].package_id, "http://h/x.flatpakref");
    EXPECT_EQ(entries()[0].name, "");
    ASSERT_TRUE(wait_until([&] { return daemon->calls_of("InstallFlatpakref").size() == 1; }));
}

// With no install handlers registered, these buttons queue nothing and keep the home page, even
// after bus traffic settles.
TEST_F(Handlers, PageButtonsWithoutACommandLineDoNothing) {
    emit ui()->installFileAppimageRequested();
    emit ui()->installFlatpakrefConfirmed();
    settle();
    EXPECT_TRUE(entries().empty());
    EXPECT_EQ(window->get_current_page(), "home");
}

TEST_F(Handlers, ClearAllKeepsPendingAndRunningInOrder) {
    // The first install's reply is held so it stays pending; replies then resume for the other
    // three.
    daemon->hold_operation_replies = true;
    emit ui()->installRequested("org.p.P");  // stays pending
    ASSERT_TRUE(wait_until([&] { return daemon->issued_ids().size() == 1; }));
    daemon->hold_operation_replies = false;
    emit ui()->installRequested("org.c.C");
    ASSERT_TRUE(wait_until([&] { return daemon->issued_ids().size() == 2; }));
    emit ui()->installRequested("org.r.R");
    ASSERT_TRUE(wait_until([&] { return daemon->issued_ids().size() == 3; }));
    emit ui()->installRequested("org.f.F");
    ASSERT_TRUE(wait_until([&] {
        return daemon->issued_ids().size() == 4 &&
               entries()[3].state == frontend::TrackedState::Running;
    }));
    // The second succeeds and the fourth fails, leaving two completed entries.
    daemon->emit_finished(daemon->issued_ids()[1], true, "Installation successful");
    daemon->emit_finished(daemon->issued_ids()[3], false, "no");
    ASSERT_TRUE(wait_until([&] { return window->get_completed_transactions().size() == 2; }));
    // Clearing drops only the completed entries, keeping pending org.p.P and running org.r.R in
    // their first order; the window's lists follow later, hence the wait.
    emit ui()->clearCompletedRequested();
    ASSERT_EQ(entries().size(), 2u);
    EXPECT_EQ(entries()[0].package_id, "org.p.P");
    EXPECT_EQ(entries()[1].package_id, "org.r.R");
    ASSERT_TRUE(wait_until([&] { return window->get_completed_transactions().empty(); }));
    EXPECT_EQ(window->get_pending_transactions().size(), 1u);
    EXPECT_EQ(window->get_active_transactions().size(), 1u);
    // Releasing the held reply moves org.p.P to active, giving two active rows.
    daemon->release_replies();
    ASSERT_TRUE(wait_until([&] { return window->get_active_transactions().size() == 2; }));
}

TEST_F(Handlers, OpenUrlStartsTheOpenerOnlyForWebLinks) {
    // A recording stand-in for the desktop's opener, first on PATH.
    const QString bin = env.root() + "/bin";
    const QString log = env.root() + "/opened.log";
    QDir().mkpath(bin);
    QFile script(bin + "/xdg-open");
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // Each call appends the argument count and first argument, so a line shows the opener got
    // exactly one argument.
    script.write(
        QStringLiteral("#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '%1'\n").arg(log).toUtf8());
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.set("PATH", (bin + ":" + qEnvironmentVariable("PATH")).toUtf8());

    // None of these starts the opener: non-web schemes, an option, a bare path, an empty string
    // and a URL holding a space.
    for (const QString& link : QStringList{"file:///etc/passwd", "--help", "/etc/passwd", "",
                                           "ftp://x.org/", "https://example.org/a b"}) {
        emit ui()->openUrl(link);
    }
    // Only these two https links are opened, each passed as one argument unchanged, shell
    // characters included.
    emit ui()->openUrl("https://apps.example.org/vlc");
    emit ui()->openUrl("https://example.org/a?x=1;$(rm%20-rf)");
    ASSERT_TRUE(wait_until([&] {
        QFile f(log);
        return f.open(QIODevice::ReadOnly) && f.readAll().count('\n') >= 2;
    }));
    // Extra time lets a late, wrongly started opener still write its line before the exact
    // comparison.
    spin_for(300);
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    // Sorting, because the two opener processes can finish in either order.
    lines.sort();
    EXPECT_EQ(lines, (QStringList{"1|https://apps.example.org/vlc",
                                  "1|https://example.org/a?x=1;$(rm%20-rf)"}));
}

}  // namespace
}  // namespace vorel::test
