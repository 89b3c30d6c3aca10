// Transaction tracking and the signal listener against the scripted daemon on a private bus,
// driven through the real window and the controller's real start-up.

#include <QSignalSpy>

#include "tests/vorel-frontend/controller_fixture.h"
#include "vorel-frontend/src/transactions/transactions.h"

namespace vorel::test {
namespace {

using frontend::PackageItem;
using frontend::SharedList;
using frontend::TrackedState;
using frontend::TransactionItem;

class Tracking : public ControllerTest {
protected:
    void SetUp() override { start(/*with_daemon=*/true); }

    // Waits until the daemon has handed out `n` ids, the entries know them and the window shows
    // them: the window hears of a change through an update posted to the event loop, which can
    // still be queued when the entries already say "running".
    bool wait_running(int n) {
        return wait_until([&] {
            int running = 0;
            for (const auto& e : entries())
                running += e.state == TrackedState::Running;
            return daemon->issued_ids().size() >= n && running >= n &&
                   window->get_active_transactions().size() >= static_cast<std::size_t>(n);
        });
    }

    std::vector<TransactionItem> rows(const SharedList<TransactionItem>& list) {
        return list.rows();
    }
};

TEST_F(Tracking, InstallRunsFromPendingToCompleted) {
    daemon->hold_operation_replies = true;
    window->set_current_page("search");
    window->set_package_rows(SharedList<PackageItem>(
        {row("org.mozilla.firefox", "Firefox", false), row("org.other.App", "Other", false)}));
    emit ui()->installRequested("org.mozilla.firefox");

    // Queued until the daemon answers.
    ASSERT_TRUE(wait_until([&] { return window->get_pending_transactions().size() == 1; }));
    EXPECT_EQ(window->get_status_text(), "1 operation(s) queued");
    EXPECT_EQ(window->get_unfinished_count(), 1);
    const TransactionItem pending = *window->get_pending_transactions().row(0);
    EXPECT_EQ(pending.status, "pending");
    EXPECT_EQ(pending.kind, "install");
    EXPECT_EQ(pending.name, "Firefox");
    EXPECT_TRUE(pending.id.isEmpty());
    ASSERT_TRUE(wait_until([&] { return daemon->calls_of("InstallPackage").size() == 1; }));
    EXPECT_EQ(daemon->calls_of("InstallPackage"), QStringList{"org.mozilla.firefox"});

    daemon->release_replies();
    ASSERT_TRUE(wait_until([&] { return window->get_active_transactions().size() == 1; }));
    const QString id = daemon->issued_ids().at(0);
    EXPECT_EQ(window->get_active_transactions().row(0)->id, id);
    EXPECT_EQ(window->get_status_text(), "Installing Firefox (0%)");
    EXPECT_TRUE(window->get_pending_transactions().empty());

    daemon->emit_progress(id, 37);
    ASSERT_TRUE(
        wait_until([&] { return window->get_status_text() == "Installing Firefox (37%)"; }));
    EXPECT_FLOAT_EQ(window->get_active_transactions().row(0)->progress, 0.37F);

    // A second request for the same package while it runs is dropped.
    emit ui()->installRequested("org.mozilla.firefox");
    settle();
    EXPECT_EQ(daemon->calls_of("InstallPackage").size(), 1);
    EXPECT_EQ(entries().size(), 1u);

    daemon->emit_progress(id, 100);
    daemon->emit_finished(id, true, "Installation successful");
    ASSERT_TRUE(wait_until([&] { return window->get_status_text() == "Installed Firefox."; }));
    ASSERT_EQ(window->get_completed_transactions().size(), 1u);
    const TransactionItem done = *window->get_completed_transactions().row(0);
    EXPECT_EQ(done.status, "completed");
    EXPECT_FLOAT_EQ(done.progress, 1.0F);
    EXPECT_EQ(window->get_unfinished_count(), 0);
    const auto package_rows = window->get_package_rows();
    EXPECT_TRUE(package_rows.row(0)->installed);
    EXPECT_FALSE(package_rows.row(1)->installed);
}

TEST_F(Tracking, SignalsSentBeforeTheReplyStillCount) {
    // The daemon starts the operation before it answers: its signals can overtake the reply.
    daemon->before_reply = [&](const QString&, const QString&, const QString& id) {
        daemon->emit_progress(id, 100);
        daemon->emit_finished(id, true, "Installation successful");
        // The reply goes out only once the frontend holds both signals.
        EXPECT_TRUE(wait_until([&] {
            return state.tracked_transactions->with([](frontend::TransactionList& list) {
                return list.early_signal_count();
            }) == 2;
        }));
    };
    emit ui()->installRequested("org.gnome.Maps");
    ASSERT_TRUE(
        wait_until([&] { return window->get_status_text() == "Installed org.gnome.Maps."; }));
    ASSERT_EQ(entries().size(), 1u);
    EXPECT_EQ(entries()[0].state, TrackedState::Completed);
    // The package no longer blocks a new operation.
    emit ui()->removeRequested("org.gnome.Maps");
    ASSERT_TRUE(wait_until([&] { return daemon->calls_of("RemovePackage").size() == 1; }));
}

TEST_F(Tracking, FailureShowsTheDaemonsMessage) {
    emit ui()->installRequested("org.broken.App");
    ASSERT_TRUE(wait_running(1));
    daemon->emit_progress(daemon->issued_ids()[0], 30);
    daemon->emit_finished(daemon->issued_ids()[0], false, "Provider error: no such ref");
    ASSERT_TRUE(wait_until([&] { return window->get_status_text() == "Operation failed."; }));
    const TransactionItem item = *window->get_completed_transactions().row(0);
    EXPECT_EQ(item.status, "failed");
    EXPECT_EQ(item.error, "Provider error: no such ref");
    EXPECT_FLOAT_EQ(item.progress, 0.30F);
}

TEST_F(Tracking, OtherClientsTransactionsAreIgnored) {
    window->set_status_text("Before");
    window->set_package_rows(SharedList<PackageItem>({row("org.a.A", "A", false)}));
    daemon->emit_progress("0e9c6a52-0000-4000-8000-000000000000", 50);
    daemon->emit_finished("0e9c6a52-0000-4000-8000-000000000000", true, "Installation successful");
    settle(300);
    EXPECT_EQ(window->get_status_text(), "Before");
    EXPECT_FALSE(window->get_package_rows().row(0)->installed);
    EXPECT_TRUE(window->get_completed_transactions().empty());
}

TEST_F(Tracking, MalformedSignalsAreSkipped) {
    emit ui()->installRequested("org.a.A");
    ASSERT_TRUE(wait_running(1));
    daemon->emit_malformed("TransactionProgress");
    daemon->emit_malformed("TransactionFinished");
    daemon->emit_progress(daemon->issued_ids()[0], 64);
    ASSERT_TRUE(
        wait_until([&] { return window->get_status_text() == "Installing org.a.A (64%)"; }));
    EXPECT_EQ(entries()[0].state, TrackedState::Running);
}

TEST_F(Tracking, CancelMarksTheRowAndEndsUpdateAll) {
    daemon->before_reply = [&](const QString&, const QString&, const QString& id) {
        daemon->cancellable.insert(id);
    };
    window->set_updating_all(true);
    emit ui()->installRequested("org.a.A");
    ASSERT_TRUE(wait_running(1));
    const QString id = daemon->issued_ids()[0];
    emit ui()->cancelRequested(id);
    ASSERT_TRUE(wait_until([&] { return window->get_completed_transactions().size() == 1; }));
    EXPECT_EQ(window->get_completed_transactions().row(0)->error, "Cancelled");
    EXPECT_EQ(window->get_completed_transactions().row(0)->status, "failed");
    ASSERT_TRUE(wait_until([&] { return !window->get_updating_all(); }));
    EXPECT_EQ(daemon->calls_of("CancelTransaction"), QStringList{id});

    // An id the daemon does not consider cancellable changes nothing.
    emit ui()->installRequested("org.b.B");
    ASSERT_TRUE(wait_running(1));
    daemon->cancellable.clear();
    emit ui()->cancelRequested(daemon->issued_ids()[1]);
    ASSERT_TRUE(wait_until([&] { return daemon->calls_of("CancelTransaction").size() == 2; }));
    settle(300);
    EXPECT_EQ(entries()[1].state, TrackedState::Running);
}

TEST_F(Tracking, RemovalOnTheInstalledPageDropsTheRow) {
    window->set_current_page("installed");
    window->set_package_rows(SharedList<PackageItem>({row("org.a.A", "A", true),
                                                      row("org.mozilla.firefox", "Firefox", true),
                                                      row("org.c.C", "C", true)}));
    emit ui()->removeRequested("org.mozilla.firefox");
    ASSERT_TRUE(wait_running(1));
    daemon->emit_finished(daemon->issued_ids()[0], true, "Removal successful");
    ASSERT_TRUE(wait_until([&] { return window->get_status_text() == "Removed Firefox."; }));
    const auto rows = window->get_package_rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows.row(0)->id, "org.a.A");
    EXPECT_EQ(rows.row(1)->id, "org.c.C");
}

TEST_F(Tracking, RemovalOnTheSearchPageFlipsTheFlag) {
    window->set_current_page("search");
    window->set_package_rows(
        SharedList<PackageItem>({row("org.mozilla.firefox", "Firefox", true)}));
    emit ui()->removeRequested("org.mozilla.firefox");
    ASSERT_TRUE(wait_running(1));
    daemon->emit_finished(daemon->issued_ids()[0], true, "Removal successful");
    ASSERT_TRUE(wait_until([&] { return window->get_status_text() == "Removed Firefox."; }));
    ASSERT_EQ(window->get_package_rows().size(), 1u);
    EXPECT_FALSE(window->get_package_rows().row(0)->installed);
}

TEST_F(Tracking, UpdateAllAndOneUpdateFinishing) {
    window->set_available_updates(SharedList<PackageItem>(
        {row("org.a.A", "A", true), row("org.b.B", "B", true), row("org.c.C", "C", true)}));
    window->set_update_count(3);
    emit ui()->updateRequested("org.b.B");
    ASSERT_TRUE(wait_running(1));
    emit ui()->updateAllRequested();
    EXPECT_TRUE(window->get_updating_all());
    ASSERT_TRUE(wait_running(3));
    EXPECT_EQ(daemon->calls_of("UpdatePackage"), (QStringList{"org.b.B", "org.a.A", "org.c.C"}));
    // Let every row's icon step finish: its refresh would put the running summary back into the
    // status line, which is how it should be, but not what this test looks at.
    settle(800);

    daemon->emit_finished(daemon->issued_ids()[0], true, "Update successful");
    ASSERT_TRUE(wait_until([&] { return window->get_status_text() == "Updated B."; }));
    EXPECT_EQ(window->get_update_count(), 2);
    ASSERT_EQ(window->get_available_updates().size(), 2u);
    EXPECT_EQ(window->get_available_updates().row(0)->id, "org.a.A");
    EXPECT_EQ(window->get_available_updates().row(1)->id, "org.c.C");
    EXPECT_FALSE(window->get_updating_all());

    // A failed update leaves its row.
    window->set_updating_all(true);
    daemon->emit_finished(daemon->issued_ids()[1], false, "network down");
    ASSERT_TRUE(wait_until([&] { return window->get_status_text() == "Operation failed."; }));
    EXPECT_EQ(window->get_available_updates().size(), 2u);
    EXPECT_FALSE(window->get_updating_all());
}

// Update All while the daemon cannot take the calls: restarting (it answers with an error), then
// gone (nobody owns its name). Every row fails at once and no signal will ever come for it, so
// Update All must be offered again without waiting for some later update to finish.
TEST_F(Tracking, UpdatesThatCannotStartEndUpdateAll) {
    window->set_available_updates(
        SharedList<PackageItem>({row("org.a.A", "A", true), row("org.b.B", "B", true)}));
    window->set_update_count(2);
    for (const bool gone : {false, true}) {
        SCOPED_TRACE(gone ? "daemon gone" : "daemon answers with an error");
        if (gone)
            daemon.reset();
        else
            daemon->fail_operations = true;
        emit ui()->updateAllRequested();
        EXPECT_TRUE(window->get_updating_all());
        ASSERT_TRUE(wait_until([&] { return window->get_completed_transactions().size() == 2; }));
        for (const TransactionItem& item : rows(window->get_completed_transactions())) {
            EXPECT_EQ(item.status, "failed");
            EXPECT_EQ(item.error, "Failed to connect to daemon");
        }
        ASSERT_TRUE(wait_until([&] { return !window->get_updating_all(); }));
        EXPECT_EQ(window->get_update_count(), 2);
        emit ui()->clearCompletedRequested();
        ASSERT_TRUE(wait_until([&] { return window->get_completed_transactions().empty(); }));
    }
}

// A failed start of another kind leaves a running Update All alone.
TEST_F(Tracking, AnInstallThatCannotStartKeepsUpdateAll) {
    window->set_available_updates(SharedList<PackageItem>({row("org.a.A", "A", true)}));
    emit ui()->updateAllRequested();
    ASSERT_TRUE(wait_running(1));
    daemon->fail_operations = true;
    emit ui()->installRequested("org.b.B");
    ASSERT_TRUE(wait_until([&] { return window->get_completed_transactions().size() == 1; }));
    settle();
    EXPECT_TRUE(window->get_updating_all());
}

TEST_F(Tracking, UpdateAllWithNoUpdatesDoesNothing) {
    emit ui()->updateAllRequested();
    settle();
    EXPECT_FALSE(window->get_updating_all());
    EXPECT_TRUE(entries().empty());
}

TEST_F(Tracking, InstallFromTheDetailPageReloadsIt) {
    QStringList detail_requests;
    window->set_current_page("detail");
    frontend::AppDetailData detail;
    detail.flatpak_id = "org.mozilla.firefox";
    detail.name = "Firefox";
    window->set_detail(detail);
    emit ui()->installRequested("org.mozilla.firefox");
    ASSERT_TRUE(entries().size() == 1 && entries()[0].from_detail);
    EXPECT_EQ(entries()[0].name, "Firefox");
    ASSERT_TRUE(wait_running(1));
    EXPECT_TRUE(window->get_detail_busy());

    window->on_detail_requested([&](QString id) { detail_requests.append(id); });
    daemon->emit_finished(daemon->issued_ids()[0], true, "Installation successful");
    ASSERT_TRUE(wait_until([&] { return window->get_status_text() == "Installed Firefox."; }));
    EXPECT_EQ(detail_requests, QStringList{"org.mozilla.firefox"});
    EXPECT_FALSE(window->get_detail_busy());

    // Left the page meanwhile: no reload.
    emit ui()->removeRequested("org.mozilla.firefox");
    ASSERT_TRUE(wait_running(1));
    window->set_current_page("home");
    daemon->emit_finished(daemon->issued_ids()[1], true, "Removal successful");
    ASSERT_TRUE(wait_until([&] { return window->get_status_text() == "Removed Firefox."; }));
    EXPECT_EQ(detail_requests.size(), 1);
}

// The page reloads only while it still shows the package of the finished transaction: another
// application's page opened meanwhile stays as it is, and a page that offers the package from
// another of its sources (here the native one) counts as showing it.
TEST_F(Tracking, OnlyThePageOfTheFinishedPackageReloads) {
    QStringList detail_requests;
    window->on_detail_requested([&](QString id) { detail_requests.append(id); });
    window->set_current_page("detail");
    frontend::AppDetailData firefox;
    firefox.flatpak_id = "org.mozilla.firefox";
    firefox.name = "Firefox";
    window->set_detail(firefox);
    emit ui()->installRequested("org.mozilla.firefox");
    ASSERT_TRUE(wait_running(1));

    frontend::AppDetailData maps;
    maps.flatpak_id = "org.gnome.Maps";
    maps.name = "Maps";
    window->set_detail(maps);
    daemon->emit_finished(daemon->issued_ids()[0], true, "Installation successful");
    ASSERT_TRUE(wait_until([&] { return window->get_status_text() == "Installed Firefox."; }));
    EXPECT_TRUE(detail_requests.isEmpty());
    EXPECT_EQ(window->get_detail().name, "Maps");

    frontend::AppDetailData native;
    native.native_id = "distrobox:vorel-debian:vlc:deb";
    native.name = "VLC";
    window->set_detail(native);
    emit ui()->installRequested("distrobox:vorel-debian:vlc:deb");
    ASSERT_TRUE(wait_until([&] {
        return daemon->issued_ids().size() == 2 && entries()[1].state == TrackedState::Running;
    }));
    daemon->emit_finished(daemon->issued_ids()[1], true, "Installation successful");
    ASSERT_TRUE(wait_until([&] { return window->get_status_text() == "Installed VLC."; }));
    EXPECT_EQ(detail_requests, QStringList{"distrobox:vorel-debian:vlc:deb"});
}

// The busy flag speaks of the package the page's button acts on: with Lutris preferred that is the
// game's Lutris package, not the Flatpak one the page also offers.
TEST_F(Tracking, DetailBusyFollowsThePackageTheButtonActsOn) {
    window->set_current_page("detail");
    window->set_preferred_provider("Lutris");
    frontend::AppDetailData detail;
    detail.flatpak_id = "org.example.Game";
    detail.lutris_id = "lutris:example-game";
    detail.name = "Example Game";
    window->set_detail(detail);

    emit ui()->installRequested("org.example.Game");
    ASSERT_TRUE(wait_running(1));
    EXPECT_FALSE(window->get_detail_busy()) << "the Flatpak package is not the one shown busy";

    emit ui()->installRequested("lutris:example-game");
    ASSERT_TRUE(wait_running(2));
    EXPECT_TRUE(window->get_detail_busy());

    // The page's reload is only recorded, so that the record stays as set here.
    QStringList reloads;
    window->on_detail_requested([&](QString id) { reloads.append(id); });
    daemon->emit_finished(daemon->issued_ids()[1], true, "Installation successful");
    ASSERT_TRUE(wait_until([&] { return !window->get_detail_busy(); }));
    EXPECT_EQ(reloads, QStringList{"lutris:example-game"});

    // With Flatpak preferred the still-running Flatpak install makes the page busy as soon as
    // the tracked list changes again.
    window->set_preferred_provider("Flatpak");
    emit ui()->installRequested("org.example.Other");
    EXPECT_TRUE(wait_until([&] { return window->get_detail_busy(); }));
}

TEST_F(Tracking, ClearAllWhileAReplyIsOutstanding) {
    emit ui()->installRequested("org.done.App");
    ASSERT_TRUE(wait_running(1));
    daemon->emit_finished(daemon->issued_ids()[0], false, "x");
    ASSERT_TRUE(wait_until([&] { return entries()[0].state == TrackedState::Failed; }));
    daemon->hold_operation_replies = true;
    emit ui()->installRequested("org.waiting.App");
    ASSERT_TRUE(wait_until([&] { return daemon->issued_ids().size() == 2; }));
    emit ui()->clearCompletedRequested();
    ASSERT_EQ(entries().size(), 1u);
    daemon->release_replies();
    ASSERT_TRUE(wait_until([&] { return entries()[0].state == TrackedState::Running; }));
    EXPECT_EQ(entries()[0].package_id, "org.waiting.App");
    EXPECT_EQ(entries()[0].id, daemon->issued_ids()[1]);
    ASSERT_TRUE(wait_until([&] { return window->get_completed_transactions().empty(); }));
}

TEST_F(Tracking, AFlatpakReferenceInstallChangesNoRow) {
    window->set_package_rows(SharedList<PackageItem>({row("org.a.A", "A", false)}));
    frontend::handlers::register_flatpakref_handlers(*window, state, "https://h/app.flatpakref");
    window->set_install_flatpakref_title("Maps");
    emit ui()->installFlatpakrefConfirmed();
    EXPECT_EQ(window->get_current_page(), "downloads");
    ASSERT_TRUE(wait_running(1));
    EXPECT_EQ(daemon->calls_of("InstallFlatpakref"), QStringList{"https://h/app.flatpakref"});
    EXPECT_EQ(window->get_status_text(), "Installing Maps (0%)");
    daemon->emit_finished(daemon->issued_ids()[0], true, "Installation successful");
    ASSERT_TRUE(wait_until([&] { return window->get_status_text() == "Installed Maps."; }));
    EXPECT_FALSE(window->get_package_rows().row(0)->installed);
}

TEST_F(Tracking, CancelOfAQueuedRowIsSentOnceItsIdArrives) {
    daemon->hold_operation_replies = true;
    daemon->before_reply = [&](const QString&, const QString&, const QString& id) {
        daemon->cancellable.insert(id);
    };
    emit ui()->installRequested("org.a.A");
    emit ui()->installRequested("org.b.B");
    ASSERT_TRUE(wait_until([&] {
        return daemon->issued_ids().size() == 2 && window->get_pending_transactions().size() == 2;
    }));
    const TransactionItem queued = *window->get_pending_transactions().row(1);
    EXPECT_TRUE(queued.id.isEmpty());
    ASSERT_FALSE(queued.key.isEmpty());
    EXPECT_NE(queued.key, window->get_pending_transactions().row(0)->key);

    // The row knows no id yet: nothing can be sent, and an empty id is never sent.
    emit ui()->cancelQueuedRequested(queued.key);
    emit ui()->cancelRequested("");
    settle(300);
    EXPECT_TRUE(daemon->calls_of("CancelTransaction").isEmpty());
    EXPECT_EQ(window->get_pending_transactions().size(), 2u);

    // Once the daemon answers, the kept cancel goes out with that row's id, once.
    daemon->release_replies();
    const QString cancelled_id = daemon->issued_ids()[1];
    ASSERT_TRUE(wait_until([&] { return window->get_completed_transactions().size() == 1; }));
    EXPECT_EQ(daemon->calls_of("CancelTransaction"), QStringList{cancelled_id});
    const TransactionItem done = *window->get_completed_transactions().row(0);
    EXPECT_EQ(done.name, "org.b.B");
    EXPECT_EQ(done.error, "Cancelled");
    ASSERT_EQ(window->get_active_transactions().size(), 1u);
    EXPECT_EQ(window->get_active_transactions().row(0)->id, daemon->issued_ids()[0]);

    // A row whose id is known by the time its key arrives is cancelled at once.
    emit ui()->cancelQueuedRequested(window->get_active_transactions().row(0)->key);
    ASSERT_TRUE(wait_until([&] { return window->get_completed_transactions().size() == 2; }));
    EXPECT_EQ(daemon->calls_of("CancelTransaction"),
              (QStringList{cancelled_id, daemon->issued_ids()[0]}));
    // A finished row's key, or a key that names nothing, sends nothing.
    emit ui()->cancelQueuedRequested(done.key);
    emit ui()->cancelQueuedRequested("no such row");
    settle(300);
    EXPECT_EQ(daemon->calls_of("CancelTransaction").size(), 2);
}

TEST_F(Tracking, ProgressRowsChangeInPlace) {
    emit ui()->installRequested("org.a.A");
    emit ui()->installRequested("org.b.B");
    ASSERT_TRUE(wait_running(2));
    settle(500);  // the icon steps' refreshes
    auto* model = ui()->activeTransactions();
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    const QString icon_before = window->get_active_transactions().row(0)->icon.url();
    const QString key_before = window->get_active_transactions().row(0)->key;
    // A burst of signals: the rows change in place, only in their progress, and show the last.
    const QString id = daemon->issued_ids()[0];
    for (int p = 1; p <= 100; ++p)
        daemon->emit_progress(id, static_cast<uchar>(p));
    ASSERT_TRUE(
        wait_until([&] { return window->get_status_text() == "Installing org.a.A (100%)"; }));
    settle(200);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(removed.count(), 0);
    EXPECT_GE(changed.count(), 1);
    for (const auto& args : changed)
        EXPECT_EQ(args.at(2).value<QList<int>>(), QList<int>{Qt::UserRole + 4});  // progress only
    EXPECT_EQ(window->get_active_transactions().row(0)->icon.url(), icon_before);
    EXPECT_EQ(window->get_active_transactions().row(0)->key, key_before);
    EXPECT_EQ(window->get_active_transactions().row(1)->progress, 0.0F);
}

TEST_F(Tracking, ABurstOfChangesIsOneRefresh) {
    emit ui()->installRequested("org.a.A");
    ASSERT_TRUE(wait_running(1));
    settle(500);
    QSignalSpy changed(ui()->activeTransactions(), &QAbstractItemModel::dataChanged);
    const QString id = daemon->issued_ids()[0];
    for (int p = 1; p <= 50; ++p) {
        state.tracked_transactions->with([&](frontend::TransactionList& list) {
            list.apply_progress(id, static_cast<std::uint8_t>(p));
        });
        frontend::transactions::push_transactions_to_ui(state.tracked_transactions,
                                                        window->as_weak());
    }
    ASSERT_TRUE(
        wait_until([&] { return window->get_status_text() == "Installing org.a.A (50%)"; }));
    settle(200);
    EXPECT_EQ(changed.count(), 1);
    // The next change after the refresh has run gets a refresh of its own.
    state.tracked_transactions->with(
        [&](frontend::TransactionList& list) { list.apply_progress(id, 60); });
    frontend::transactions::push_transactions_to_ui(state.tracked_transactions, window->as_weak());
    ASSERT_TRUE(
        wait_until([&] { return window->get_status_text() == "Installing org.a.A (60%)"; }));
    EXPECT_EQ(changed.count(), 2);
}

// Start-up without a daemon, which appears later.
class LateDaemon : public ControllerTest {};

TEST_F(LateDaemon, NoDaemonFailsTheRow) {
    start(/*with_daemon=*/false);
    EXPECT_EQ(window->get_status_text(),
              "Warning: Vorel daemon not running. Start vorel-daemon first.");
    emit ui()->installRequested("org.a.A");
    ASSERT_TRUE(wait_until([&] { return window->get_completed_transactions().size() == 1; }));
    const TransactionItem item = *window->get_completed_transactions().row(0);
    EXPECT_EQ(item.status, "failed");
    EXPECT_EQ(item.error, "Failed to connect to daemon");
    EXPECT_EQ(item.name, "org.a.A");
}

// Start-up got no connection at all (no session bus then, or slower than its limit): the first
// operation connects anew, and the listener follows that connection.
TEST_F(LateDaemon, AFreshConnectionAlsoFollowsTheSignals) {
    auto created = frontend::AppWindow::create();
    ASSERT_TRUE(created.ok());
    window = std::move(created).value();
    state = frontend::set_up_window(*window, frontend::daemon_calls::StartupConnection{}, {});
    settle();
    EXPECT_EQ(window->get_status_text(),
              "Warning: Vorel daemon not running. Start vorel-daemon first.");
    EXPECT_FALSE(helpers_has_proxy());
    daemon = std::make_unique<ScriptedDaemon>();
    emit ui()->installRequested("org.a.A");
    ASSERT_TRUE(wait_until([&] {
        return daemon->issued_ids().size() == 1 && entries()[0].state == TrackedState::Running;
    }));
    EXPECT_TRUE(helpers_has_proxy());
    daemon->emit_finished(daemon->issued_ids()[0], true, "Installation successful");
    ASSERT_TRUE(wait_until([&] { return window->get_status_text() == "Installed org.a.A."; }));
    EXPECT_EQ(entries()[0].state, TrackedState::Completed);
}

}  // namespace
}  // namespace vorel::test
