// Start-up: the connection attempt, the first properties, the settings and the command line,
// with the scripted daemon on a private bus and a loopback web server for references.

#include <qcoro/qcorotask.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QQuickWindow>
#include <chrono>

#include "tests/support/http_test_server.h"
#include "tests/vorel-frontend/controller_fixture.h"
#include "tests/vorel-frontend/icons/icon_fixtures.h"
#include "tests/vorel-frontend/quick_items.h"
#include "vorel-frontend/pages/home/home_page.h"
#include "vorel-frontend/pages/install_file/catalogue_alternative.h"
#include "vorel-frontend/pages/install_file/install_file_page.h"
#include "vorel-frontend/pages/install_reference/flatpakref_fetch.h"
#include "vorel-frontend/pages/install_reference/install_reference_page.h"
#include "vorel-frontend/pages/list/list_page.h"
#include "vorel-frontend/pages/settings/settings_page.h"

namespace vorel::test {
namespace {

using frontend::CommandLine;
using frontend::parse_command_line;

// Builds a CommandLine as the program would get it: a program name first and "/work/dir" as the
// base for relative paths.
CommandLine line(QStringList args) {
    args.prepend("vorel-frontend");
    return parse_command_line(args, "/work/dir");
}

// Each test chooses its own start-up: start() with or without the scripted daemon, or a window
// built by hand.
class Startup : public ControllerTest {};

// With the daemon present from the beginning, the window reports a connection, holds a proxy and
// shows Home. The settings page shows the defaults: Flatpak, with no override of the native
// preference.
TEST_F(Startup, WithTheDaemon) {
    start(/*with_daemon=*/true);
    EXPECT_EQ(window->state().status_text.value(), "Connected to Vorel daemon.");
    EXPECT_TRUE(helpers_has_proxy());
    EXPECT_EQ(window->state().current_page.value(), PageId::Home);
    EXPECT_EQ(window->page<SettingsPage>().preferred_provider.value(), "Flatpak");
    EXPECT_FALSE(window->page<SettingsPage>().ignore_native_preference.value());
    // The listener runs: a tracked transaction follows the daemon's signals.
    emit ui()->installRequested("org.a.A");
    ASSERT_TRUE(wait_until([&] { return daemon->issued_ids().size() == 1; }));
    // The entry takes the daemon's id only once the reply arrives, so the finish signal is sent
    // after the two match.
    ASSERT_TRUE(wait_until([&] { return entries()[0].id == daemon->issued_ids()[0]; }));
    daemon->emit_finished(daemon->issued_ids()[0], true, "Installation successful");
    ASSERT_TRUE(
        wait_until([&] { return window->state().status_text.value() == "Installed org.a.A."; }));
}

// A session bus without the daemon's name still yields a proxy, and connect_blocking reports the
// daemon as not running. The window keeps that proxy while showing the warning.
TEST_F(Startup, ABusWithoutTheDaemonWarnsButKeepsTheConnection) {
    QElapsedTimer timer;
    timer.start();
    const frontend::daemon_calls::StartupConnection found =
        frontend::daemon_calls::connect_blocking(std::chrono::milliseconds(2000));
    EXPECT_TRUE(found.proxy.has_value());
    EXPECT_FALSE(found.daemon_running);
    // The call may take the 2000 ms wait plus at most 1500 ms of slack.
    EXPECT_LT(timer.elapsed(), 2000 + 1500);
    start(/*with_daemon=*/false);
    EXPECT_EQ(window->state().status_text.value(),
              "Warning: Vorel daemon not running. Start vorel-daemon first.");
    EXPECT_TRUE(helpers_has_proxy());
}

// A bus address naming a socket that does not exist gives no proxy at all. The attempt still ends
// within 3000 ms.
TEST_F(Startup, NoSessionBusAtAll) {
    env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (env.root() + "/no-such-socket").toUtf8());
    QElapsedTimer timer;
    timer.start();
    const frontend::daemon_calls::StartupConnection found =
        frontend::daemon_calls::connect_blocking(std::chrono::milliseconds(2000));
    EXPECT_FALSE(found.proxy.has_value());
    EXPECT_FALSE(found.daemon_running);
    EXPECT_LT(timer.elapsed(), 3000);
}

// The window first, the daemon later: searches and lists reach it over the start-up
// connection, and once it has taken its name the first update check runs and the signal
// listener follows the transactions begun from the window.
TEST_F(Startup, ADaemonStartedAfterTheWindowIsReachedAndFollowed) {
    // The window starts with no daemon, and the daemon is created only after settle(300). The
    // window is not restarted.
    start(/*with_daemon=*/false);
    EXPECT_EQ(window->state().status_text.value(),
              "Warning: Vorel daemon not running. Start vorel-daemon first.");
    settle(300);
    daemon = std::make_unique<ScriptedDaemon>();
    daemon->updates_reply =
        R"([{"id":"org.a.A","name":"A","version":"2","description":"","provider":"Flatpak",)"
        R"("installed":true,"icon_url":null,"remote":null,"screenshots":[]}])";
    // The first update check runs once the daemon takes its name. The one-app updates reply then
    // sets update_count to 1.
    ASSERT_TRUE(wait_until([&] { return daemon->calls_of("ListUpdates").size() == 1; }));
    ASSERT_TRUE(wait_until([&] { return window->state().update_count.value() == 1; }));

    // Search replies are keyed by query, so the search for "b" gets this one-row list.
    daemon->search_replies["b"] =
        R"([{"id":"org.b.B","name":"B","version":"1","description":"","provider":"Flatpak",)"
        R"("installed":false,"icon_url":null,"remote":null,"screenshots":[]}])";
    emit ui()->searchRequested("b");
    ASSERT_TRUE(
        wait_until([&] { return window->page<ListPage>().package_rows.rows().size() == 1; }));
    EXPECT_EQ(window->state().status_text.value(), "Found 1 result(s) for 'b'");

    emit ui()->installRequested("org.b.B");
    ASSERT_TRUE(wait_until([&] { return daemon->issued_ids().size() == 1; }));
    ASSERT_TRUE(wait_until([&] { return entries()[0].id == daemon->issued_ids()[0]; }));
    daemon->emit_finished(daemon->issued_ids()[0], true, "Installation successful");
    ASSERT_TRUE(wait_until([&] { return window->state().status_text.value() == "Installed B."; }));
    // The search row's installed flag follows the finished install.
    EXPECT_TRUE(window->page<ListPage>().package_rows.rows().row(0)->installed);

    // Back home, the cards' installed badges come from the daemon as well.
    daemon->installed_reply =
        R"([{"id":"org.b.B","name":"B","version":"1","description":"","provider":"Flatpak",)"
        R"("installed":true,"icon_url":null,"remote":null,"screenshots":[]}])";
    // The card starts out not installed. Going home asks the daemon for its installed list, and
    // the badge turns true from that reply.
    window->page<HomePage>().popular_apps.set(
        {frontend::AppCardData{{}, "org.b.B", false, "B", ""}});
    emit ui()->homeClicked();
    ASSERT_TRUE(
        wait_until([&] { return window->page<HomePage>().popular_apps.rows().row(0)->installed; }));
    // One check for updates, not one per appearance check.
    settle(300);
    // The count is still one after the home visit, so the daemon's appearance triggered the only
    // update check.
    EXPECT_EQ(daemon->calls_of("ListUpdates").size(), 1);
}

// The daemon's name is followed from the start: a daemon started after the window is announced
// in the status bar, whatever the last page wrote there, and so are its end and its return.
TEST_F(Startup, ADaemonStartedAfterTheWindowIsAnnounced) {
    // The window follows the daemon's bus name for its whole lifetime. An appearance writes the
    // connected text even over a status another page wrote, and a disappearance writes the warning
    // again.
    const QString not_running = "Warning: Vorel daemon not running. Start vorel-daemon first.";
    start(/*with_daemon=*/false);
    EXPECT_EQ(window->state().status_text.value(), not_running);
    window->state().current_page = PageId::Installed;
    emit ui()->refreshRequested();
    ASSERT_TRUE(wait_until([&] { return !window->page<ListPage>().loading.value(); }));
    // Without a daemon, the installed list fails with the same warning text as the status bar.
    EXPECT_EQ(window->page<ListPage>().failure.value(), not_running);
    // The Installed page itself says so, not "No applications installed.".
    settle();
    // emptyState and message are object names looked up in the QML tree. The preceding settle()
    // lets the scene update after the failure was set.
    QQuickItem* const empty =
        find_in(window->quick_window()->contentItem(), QStringLiteral("emptyState"));
    ASSERT_NE(empty, nullptr);
    QQuickItem* const message = find_in(empty, QStringLiteral("message"));
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->property("text").toString(), not_running);
    // An unrelated status is written so that the connected text below can only come from following
    // the daemon's name.
    window->state().status_text = "Loading installed apps...";

    daemon = std::make_unique<ScriptedDaemon>();
    ASSERT_TRUE(wait_until(
        [&] { return window->state().status_text.value() == "Connected to Vorel daemon."; }));

    // Destroying the daemon frees its name, which the window reports with the warning.
    daemon.reset();
    ASSERT_TRUE(wait_until([&] { return window->state().status_text.value() == not_running; }));
    daemon = std::make_unique<ScriptedDaemon>();
    ASSERT_TRUE(wait_until(
        [&] { return window->state().status_text.value() == "Connected to Vorel daemon."; }));
}

TEST_F(Startup, SettingsFromTheFile) {
    // The settings file lives at vorel/settings.toml under the test's config home. Its values
    // differ from the defaults, so the page shows they came from the file.
    QDir().mkpath(env.config_home() + "/vorel");
    QFile file(env.config_home() + "/vorel/settings.toml");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("preferred_provider = \"Lutris\"\nignore_native_preference = true\n");
    file.close();
    start(/*with_daemon=*/false);
    EXPECT_EQ(window->page<SettingsPage>().preferred_provider.value(), "Lutris");
    EXPECT_TRUE(window->page<SettingsPage>().ignore_native_preference.value());
}

// A desktop whose icon theme has none of the names a gear goes by (Adwaita has no
// "settings-configure") still shows a settings button, not a blank square.
TEST_F(Startup, TheSettingsButtonIsNeverBlank) {
    // The theme holds only home and find icons and no gear. The second round points XDG_DATA_DIRS
    // at a path with no themes at all.
    const fs::path data = (env.root() + "/data").toStdString();
    const fs::path adwaita = data / "icons/Adwaita";
    write_file(adwaita / "index.theme", index_theme({"scalable/actions"}));
    for (const char* name : {"go-home-symbolic", "edit-find-symbolic"})
        write_file(adwaita / "scalable/actions" / (std::string(name) + ".svg"),
                   svg_bytes("16", "16"));
    for (const bool with_theme : {true, false}) {
        SCOPED_TRACE(with_theme ? "Adwaita without a gear" : "no icon theme at all");
        env.set("XDG_DATA_DIRS",
                QByteArray::fromStdString((with_theme ? data : data / "empty").string()));
        // The window is created afresh in each round so its icons are resolved under that round's
        // XDG_DATA_DIRS.
        auto created = frontend::AppWindow::create();
        ASSERT_TRUE(created.ok());
        window = std::move(created).value();
        // Neither a connection nor a command line is given; only the icon lookup matters here.
        state = frontend::set_up_window(*window, {}, {});
        // The home icon exists only in the theme, so it is empty without one. The settings icon is
        // non-empty in both rounds, although neither round offers a gear in any theme.
        EXPECT_EQ(window->state().home_icon.value().is_empty(), !with_theme);
        EXPECT_FALSE(window->state().settings_icon.value().is_empty());
        const QQuickItem* button =
            find_in(window->quick_window()->contentItem(), QStringLiteral("settingsButton"));
        ASSERT_NE(button, nullptr);
        // The QML button reads the icon property, so a non-empty value means it is never drawn
        // blank.
        EXPECT_FALSE(button->property("icon").toString().isEmpty());
    }
}

TEST_F(Startup, HomeLoadingIsSetBeforeTheLoaderRuns) {
    daemon = std::make_unique<ScriptedDaemon>();
    auto created = frontend::AppWindow::create();
    ASSERT_TRUE(created.ok());
    window = std::move(created).value();
    // connect_blocking runs with the daemon already up, so set_up_window gets a running
    // connection.
    state = frontend::set_up_window(
        *window, frontend::daemon_calls::connect_blocking(std::chrono::milliseconds(2000)), {});
    // Nothing posted has run yet.
    EXPECT_TRUE(window->page<HomePage>().loading.value());
}

// The command line's page decision, with the handlers the loaders would run replaced by
// recorders after start-up registered them.
TEST_F(Startup, CommandLineDecisions) {
    // page is where apply_command_line leaves the window. refreshes counts refreshRequested, the
    // route to the installed list, and details records the ids sent to detailRequested.
    struct Case {
        const char* label;
        QStringList args;
        PageId page;
        int refreshes;
        QStringList details;
    };
    // Results follow the parse precedence. Manage or an empty catalogue id opens Installed with
    // one refresh, and a catalogue id opens Detail. A reference alone leaves Home, since port 1 is
    // never reached here. A package file takes the page even with the manage switch, whose refresh
    // still happens.
    const std::vector<Case> cases = {
        {"nothing", {}, PageId::Home, 0, {}},
        {"manage", {"--manage-extensions"}, PageId::Installed, 1, {}},
        {"manage wins",
         {"appstream://org.gnome.Maps", "--manage-extensions"},
         PageId::Installed,
         1,
         {}},
        {"empty id", {"appstream:"}, PageId::Installed, 1, {}},
        {"detail", {"appstream://org.gnome.Maps"}, PageId::Detail, 0, {"org.gnome.Maps"}},
        {"detail wins over a reference",
         {"flatpak+https://127.0.0.1:1/x.flatpakref", "appstream:org.gnome.Maps"},
         PageId::Detail,
         0,
         {"org.gnome.Maps"}},
        {"a reference changes no page by itself",
         {"flatpak+http://127.0.0.1:1/x.flatpakref"},
         PageId::Home,
         0,
         {}},
        {"a package file wins the page",
         {"--manage-extensions", "/tmp/Foo.AppImage"},
         PageId::InstallFile,
         1,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto created = frontend::AppWindow::create();
        ASSERT_TRUE(created.ok());
        auto w = std::move(created).value();
        frontend::handlers::ControllerState s;
        // A bare controller state with an empty session, default settings and no transactions, so
        // no start-up connection or loader takes part.
        s.shared_proxy = std::make_shared<frontend::Locked<frontend::DaemonSession>>();
        s.shared_settings = std::make_shared<frontend::Locked<Settings>>();
        s.tracked_transactions = std::make_shared<frontend::Locked<frontend::TransactionList>>();
        int refreshes = 0;
        QStringList details;
        QObject::connect(&w->state(), &WindowState::refreshRequested, &w->state(),
                         [&] { ++refreshes; });
        // The recorder switches to Detail itself, as the real detail handler does, so the page
        // check also holds for detail cases.
        QObject::connect(&w->state(), &WindowState::detailRequested, &w->state(), [&](QString id) {
            details.append(id);
            w->state().current_page = PageId::Detail;
        });
        // Only apply_command_line runs against the fresh window and state; start() is never called
        // in this test.
        frontend::apply_command_line(*w, s, line(c.args));
        EXPECT_EQ(w->state().current_page.value(), c.page);
        EXPECT_EQ(refreshes, c.refreshes);
        EXPECT_EQ(details, c.details);
        // No decision writes previous_page, which stays Home.
        EXPECT_EQ(w->state().previous_page.value(), PageId::Home);
    }
}

TEST_F(Startup, ManageSwitchLoadsTheInstalledList) {
    // The daemon is present, so the switch both opens Installed and requests the installed list.
    // The final status comes from the daemon's empty reply.
    start(/*with_daemon=*/true, line({"--manage-extensions"}));
    EXPECT_EQ(window->state().current_page.value(), PageId::Installed);
    // "Loading installed apps..." stands until the installed list arrives, which may be already.
    ASSERT_TRUE(wait_until(
        [&] { return window->state().status_text.value() == "0 application(s) installed"; }));
    // Asked once for the home page's badges and once for the list.
    EXPECT_EQ(daemon->calls_of("ListInstalled").size(), 2);
    EXPECT_EQ(window->state().current_page.value(), PageId::Installed);
}

TEST_F(Startup, NativePackageFileSearchesForAnAlternative) {
    // The daemon is created first so its search reply is ready before start-up searches, and
    // start(false) is given accordingly.
    daemon = std::make_unique<ScriptedDaemon>();
    // The first result comes from Distrobox and the second from Flatpak. The alternative must be
    // the Flatpak one, not simply the first entry.
    daemon->search_replies["vlc"] =
        R"([{"id":"vlc;3.0;amd64","name":"vlc","version":"3.0","description":"","provider":"Distrobox","installed":false,"icon_url":null,"remote":null,"screenshots":[]},)"
        R"({"id":"org.videolan.VLC","name":"VLC","version":"3.0.20","description":"","provider":"Flatpak","installed":false,"icon_url":null,"remote":"flathub","screenshots":[]}])";
    start(/*with_daemon=*/false, line({"./vlc_3.0.20-1_amd64.deb"}));
    EXPECT_EQ(window->state().current_page.value(), PageId::InstallFile);
    EXPECT_EQ(window->page<InstallFilePage>().path, "/work/dir/vlc_3.0.20-1_amd64.deb");
    EXPECT_EQ(window->page<InstallFilePage>().file_name.value(), "vlc_3.0.20-1_amd64.deb");
    EXPECT_FALSE(window->page<InstallFilePage>().is_appimage.value());
    ASSERT_TRUE(
        wait_until([&] { return window->page<InstallFilePage>().alternative_searched.value(); }));
    EXPECT_TRUE(window->page<InstallFilePage>().has_alternative.value());
    EXPECT_EQ(window->page<InstallFilePage>().alternative_id, "org.videolan.VLC");
    EXPECT_EQ(window->page<InstallFilePage>().alternative_name.value(), "VLC");
    // Search was asked exactly once, with the package name taken from the file name ("vlc").
    EXPECT_EQ(daemon->calls_of("Search"), QStringList{"vlc"});

    // Both install buttons send the absolute path, so the daemon routes it as a local file.
    emit window->page<InstallFilePage>().distroboxRequested();
    EXPECT_EQ(window->state().current_page.value(), PageId::Downloads);
    ASSERT_TRUE(wait_until([&] { return daemon->calls_of("InstallPackage").size() == 1; }));
    // The absolute file path is sent, not the alternative id.
    EXPECT_EQ(daemon->calls_of("InstallPackage"), QStringList{"/work/dir/vlc_3.0.20-1_amd64.deb"});
}

TEST_F(Startup, AlternativeSearchFailuresEndTheSearch) {
    // first_flatpak_package yields nothing for an error object, an empty array, text that is not
    // JSON, and a list without any Flatpak entry.
    for (
        const QString& reply : QStringList{
            QString(R"({"error":"boom"})"), QString("[]"), QString("not json"),
            QString(
                R"([{"id":"x","name":"x","version":"","description":"","provider":"Distrobox","installed":false,"icon_url":null,"remote":null,"screenshots":[]}])")}) {
        SCOPED_TRACE(reply.toStdString());
        EXPECT_FALSE(frontend::first_flatpak_package(reply));
    }
    // No daemon is running at all here. The search still ends, with alternative_searched true and
    // has_alternative false, so the page stops waiting.
    start(/*with_daemon=*/false, line({"/tmp/foo-1.2-3.x86_64.rpm"}));
    ASSERT_TRUE(
        wait_until([&] { return window->page<InstallFilePage>().alternative_searched.value(); }));
    EXPECT_FALSE(window->page<InstallFilePage>().has_alternative.value());
}

// AppImages skip the alternative search: alternative_searched is already true straight after
// start-up, and Search is never called.
TEST_F(Startup, AppImageNeedsNoSearch) {
    start(/*with_daemon=*/true, line({"dl/Krita-5.2.AppImage"}));
    EXPECT_EQ(window->state().current_page.value(), PageId::InstallFile);
    EXPECT_TRUE(window->page<InstallFilePage>().is_appimage.value());
    EXPECT_TRUE(window->page<InstallFilePage>().alternative_searched.value());
    EXPECT_EQ(window->page<InstallFilePage>().file_name.value(), "Krita-5.2.AppImage");
    EXPECT_TRUE(daemon->calls_of("Search").isEmpty());
}

// open() starts with the daemon and a flatpak+ command line built from a server address, then
// waits for the reference page. By the time the page shows, its fields are already filled from the
// download.
class Reference : public ControllerTest {
protected:
    void open(const QString& url) {
        start(/*with_daemon=*/true, line({"flatpak+" + url}));
        ASSERT_TRUE(wait_until(
            [&] { return window->state().current_page.value() == PageId::InstallReference; }));
    }
    // A local HTTP server whose routes each test sets before opening.
    HttpTestServer server;
};

TEST_F(Reference, FieldsFromTheDownloadedReference) {
    // The body uses CRLF line ends and carries keys the page does not show, such as Branch and
    // IsRuntime.
    server.route("/maps.flatpakref",
                 {200,
                  "[Flatpak Ref]\r\nName=org.gnome.Maps\r\nTitle=GNOME Maps\r\nBranch=stable\r\n"
                  "  Url=  https://dl.flathub.org/repo/  \r\nIsRuntime=false\r\n",
                  {}});
    open(server.url("/maps.flatpakref"));
    EXPECT_EQ(window->page<InstallReferencePage>().title.value(), "GNOME Maps");
    EXPECT_EQ(window->page<InstallReferencePage>().name.value(), "org.gnome.Maps");
    // Read as a key file: the blanks after '=' are no part of the value, those at the end are.
    EXPECT_EQ(window->page<InstallReferencePage>().url.value(), "https://dl.flathub.org/repo/  ");

    // Install sends the command line's address, whatever the page shows.
    emit window->page<InstallReferencePage>().confirmed();
    EXPECT_EQ(window->state().current_page.value(), PageId::Downloads);
    ASSERT_TRUE(wait_until([&] { return daemon->calls_of("InstallFlatpakref").size() == 1; }));
    EXPECT_EQ(daemon->calls_of("InstallFlatpakref"), QStringList{server.url("/maps.flatpakref")});
    // The tracked entry is named with the downloaded title.
    EXPECT_EQ(entries()[0].name, "GNOME Maps");
}

// The window learns from the reference itself whether its repository comes without a key, and
// the confirmation page says so.
TEST_F(Reference, AReferenceWithoutAKeyIsShownAsUnsigned) {
    // unsigned_repository is true only when a repository Url is present without a GPGKey. A signed
    // reference and one with no Url both give false.
    const QByteArray head = "[Flatpak Ref]\nName=org.x.App\n";
    server.route("/unsigned.flatpakref", {200, head + "Url=https://dl.example.org/repo/\n", {}});
    server.route("/signed.flatpakref",
                 {200, head + "Url=https://dl.example.org/repo/\nGPGKey=mQINBFlD2sAB\n", {}});
    server.route("/no-repository.flatpakref", {200, head, {}});
    open(server.url("/unsigned.flatpakref"));
    EXPECT_TRUE(window->page<InstallReferencePage>().unsigned_repository.value());
    // Lets QML apply the new value before the line is looked up.
    settle();
    const QQuickItem* line =
        find_in(window->quick_window()->contentItem(), QStringLiteral("unsignedLine"));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());
    EXPECT_TRUE(line->property("text").toString().startsWith("Unsigned"));

    for (const char* path : {"/signed.flatpakref", "/no-repository.flatpakref"}) {
        const frontend::flatpakref::FlatpakRefInfo info =
            QCoro::waitFor(frontend::download_flatpakref(server.url(path)));
        EXPECT_EQ(info.name, "org.x.App") << path;
        EXPECT_FALSE(info.unsigned_repository) << path;
    }
}

TEST_F(Reference, DeclaredCharsetIsUsed) {
    // The body is decoded with the charset named in Content-Type. The single byte \xe9 therefore
    // becomes one character instead of failing UTF-8 decoding.
    server.route("/latin.flatpakref",
                 {200,
                  QByteArray("[Flatpak Ref]\nName=org.x.Cafe\nTitle=Caf\xe9\n"),
                  {{"Content-Type", "text/plain; charset=ISO-8859-1"}}});
    open(server.url("/latin.flatpakref"));
    EXPECT_EQ(window->page<InstallReferencePage>().title.value(), QString::fromUtf8("Café"));
}

TEST_F(Reference, NotFoundPageShowsEmptyFields) {
    // Only /other is routed, so the requested path misses. The page opens all the same, with every
    // field empty.
    server.route("/other", {200, "x", {}});
    open(server.url("/missing.flatpakref"));
    // Exactly one request reached the server, so the miss was not retried.
    EXPECT_EQ(server.count("/missing.flatpakref"), 1);
    EXPECT_EQ(window->page<InstallReferencePage>().title.value(), "");
    EXPECT_EQ(window->page<InstallReferencePage>().name.value(), "");
    EXPECT_EQ(window->page<InstallReferencePage>().url.value(), "");
}

TEST_F(Reference, AnErrorStatusIsStillRead) {
    // Status 410 does not prevent the body from being parsed; the name is read from it.
    server.route("/gone.flatpakref", {410, "[Flatpak Ref]\nName=org.x.Gone\n", {}});
    open(server.url("/gone.flatpakref"));
    EXPECT_EQ(window->page<InstallReferencePage>().name.value(), "org.x.Gone");
}

TEST_F(Reference, UnreachableServerShowsEmptyFields) {
    // A port nobody listens on.
    HttpTestServer gone;
    // The server's own URL is reused with its port number swapped for 1, which keeps the host and
    // path as they were.
    const QString url = gone.url("/x.flatpakref").replace(QString::number(gone.port()), "1");
    open(url);
    EXPECT_EQ(window->page<InstallReferencePage>().title.value(), "");
}

// A body over 1 MiB is not read (the page shows empty fields, and Install still hands the
// address to the daemon); 1 MiB exactly is.
TEST_F(Reference, ABodyOverOneMebibyteIsNotRead) {
    const QByteArray head = "[Flatpak Ref]\nName=org.x.Big\n";
    // Padding with '#' makes one body exactly kMaxReferenceBytes + 1 long and the other exactly
    // kMaxReferenceBytes. The padding line starts with '#', so in a key file it is a comment and
    // the full body still parses.
    server.route("/big.flatpakref",
                 {200, head + QByteArray(frontend::kMaxReferenceBytes + 1 - head.size(), '#'), {}});
    server.route("/full.flatpakref",
                 {200, head + QByteArray(frontend::kMaxReferenceBytes - head.size(), '#'), {}});
    open(server.url("/big.flatpakref"));
    EXPECT_EQ(window->page<InstallReferencePage>().name.value(), "");
    // Install still sends the command-line address even though nothing was read.
    emit window->page<InstallReferencePage>().confirmed();
    ASSERT_TRUE(wait_until([&] { return daemon->calls_of("InstallFlatpakref").size() == 1; }));

    const frontend::flatpakref::FlatpakRefInfo full =
        QCoro::waitFor(frontend::download_flatpakref(server.url("/full.flatpakref")));
    EXPECT_EQ(full.name, "org.x.Big");
}

// A server that accepts and then sends nothing is given up after the stall limit, and the page
// shows empty fields; a slow transfer that keeps sending is read whole.
TEST_F(Reference, AStalledDownloadEndsASteadyOneDoesNot) {
    HttpResponse silent{200, "[Flatpak Ref]\nName=org.x.Silent\n", {}};
    silent.delay_ms = 60000;
    server.route("/silent.flatpakref", silent);
    HttpResponse slow{200, "[Flatpak Ref]\nName=org.x.Slow\n" + QByteArray(3000, '#'), {}};
    slow.bytes_per_second = 2000;  // 1.5 s in all, a slice every 50 ms
    server.route("/slow.flatpakref", slow);
    // The stall limit is 500 ms. The silent route waits 60 s before answering, and the slow one
    // takes 1.5 s in all, with gaps of about 50 ms.
    const std::chrono::milliseconds limit(500);

    QElapsedTimer timer;
    timer.start();
    const frontend::flatpakref::FlatpakRefInfo stalled =
        QCoro::waitFor(frontend::download_flatpakref(server.url("/silent.flatpakref"), limit));
    EXPECT_EQ(stalled.name, "");
    EXPECT_EQ(server.count("/silent.flatpakref"), 1);
    // Finishing well under the server's 60 s delay shows that the stall limit ended the download.
    EXPECT_LT(timer.elapsed(), 20000);

    const frontend::flatpakref::FlatpakRefInfo steady =
        QCoro::waitFor(frontend::download_flatpakref(server.url("/slow.flatpakref"), limit));
    // The 50 ms gaps stay under the 500 ms limit, so the whole 1.5 s transfer is read.
    EXPECT_EQ(steady.name, "org.x.Slow");
}

// A server that sends a byte now and then never trips the stall limit: the total limit ends the
// download, and the page comes up saying why, its fields empty. Other failures say theirs; a
// reference that was read says nothing.
TEST_F(Reference, AReferenceThatDoesNotArriveInTimeEndsWithAnError) {
    HttpResponse trickle{200, "[Flatpak Ref]\nName=org.x.Slow\n", {}};
    trickle.trickle_ms = 100;
    trickle.without_length = true;  // the body never ends
    server.route("/trickle.flatpakref", trickle);
    HttpResponse silent{200, "[Flatpak Ref]\nName=org.x.Silent\n", {}};
    silent.held = true;
    server.route("/silent.flatpakref", silent);
    server.route("/good.flatpakref", {200, "[Flatpak Ref]\nName=org.x.Good\n", {}});
    HttpTestServer gone;
    const QString refused = gone.url("/x.flatpakref").replace(QString::number(gone.port()), "1");
    // The total limit of 300 ms is set below the stall limit of 400 ms. The trickle sends every
    // 100 ms and never ends, so only the total can stop it. The message quotes the limit in
    // seconds, so 300 ms reads "0.3 s".
    frontend::ReferenceLimits limits;
    limits.stall = std::chrono::milliseconds(400);
    limits.total = std::chrono::milliseconds(300);

    start(/*with_daemon=*/true);
    // The network library's own words for a refused connection follow the prefix.
    const struct {
        QString url;
        QString error;
        bool exact;
    } cases[] = {
        {server.url("/trickle.flatpakref"),
         "Could not download the reference: it did not arrive within 0.3 s", true},
        {server.url("/good.flatpakref"), "", true},
        {refused, "Could not download the reference: ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        // The page is reset to Home in each round, so the wait for InstallReference observes this
        // round's fetch.
        window->state().current_page = PageId::Home;
        // fetch_flatpakref takes a weak handle to the window and these limits. It opens the
        // reference page when it ends, whether or not there was an error.
        frontend::fetch_flatpakref(c.url, window->as_weak(), limits);
        ASSERT_TRUE(wait_until(
            [&] { return window->state().current_page.value() == PageId::InstallReference; }));
        const QString error = window->page<InstallReferencePage>().error.value();
        if (c.exact)
            EXPECT_EQ(error, c.error);
        else
            EXPECT_TRUE(error.startsWith(c.error) && error.size() > c.error.size())
                << error.toStdString();
        EXPECT_EQ(window->page<InstallReferencePage>().name.value(),
                  c.error.isEmpty() ? "org.x.Good" : "");
        settle();
        const QQuickItem* line =
            find_in(window->quick_window()->contentItem(), QStringLiteral("errorLine"));
        ASSERT_NE(line, nullptr);
        // errorLine is visible exactly when there is an error, and it shows the same text as the
        // page's error property.
        EXPECT_EQ(line->isVisible(), !c.error.isEmpty());
        EXPECT_EQ(line->property("text").toString(), error);
    }

    // Silence is the stall limit's.
    limits.total = std::chrono::seconds(60);
    const frontend::DownloadedReference stalled =
        QCoro::waitFor(frontend::download_reference(server.url("/silent.flatpakref"), limits));
    EXPECT_EQ(stalled.error, "Could not download the reference: nothing received for 0.4 s");
}

TEST_F(Reference, BrokenOffBodyCountsAsFailed) {
    HttpResponse cut{
        200, QByteArray("[Flatpak Ref]\nName=org.x.Half\nTitle=Half") + QByteArray(4096, ' '), {}};
    // cut_after breaks the body off early. The partial read counts as a failure, so the name stays
    // empty even though the body began with the reference header.
    cut.cut_after = 20;
    server.route("/cut.flatpakref", cut);
    open(server.url("/cut.flatpakref"));
    EXPECT_EQ(window->page<InstallReferencePage>().name.value(), "");
}

}  // namespace
}  // namespace vorel::test
