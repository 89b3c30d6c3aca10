// Transaction tracking and the signal listener against the scripted daemon on a private bus,
// driven through the real window and the controller's real start-up.

#include <QSignalSpy>

#include "tests/vorel-frontend/controller_fixture.h"
#include "vorel-frontend/app/transaction_tracking.h"
#include "vorel-frontend/pages/detail/detail_page.h"
#include "vorel-frontend/pages/downloads/downloads_page.h"
#include "vorel-frontend/pages/install_reference/install_reference_page.h"
#include "vorel-frontend/pages/list/list_page.h"
#include "vorel-frontend/pages/settings/settings_page.h"

namespace vorel::test {
namespace {

using frontend::PackageItem;
using frontend::SharedList;
using frontend::TrackedState;
using frontend::TransactionItem;

class Tracking : public ControllerTest {
protected:
    void SetUp() override { start(/*with_daemon=*/true); }

    // Queued or running transactions, as the downloads page shows them.
    std::size_t unfinished() {
        const auto& page = window->page<DownloadsPage>();
        return page.active_transactions.rows().size() + page.pending_transactions.rows().size();
    }

    // Replaces the controller's detail handler: a reload is only noted into `into`.
    void record_detail_requests(QStringList& into) {
        QObject::disconnect(&window->state(), &WindowState::detailRequested, nullptr, nullptr);
        QObject::connect(&window->state(), &WindowState::detailRequested, &window->state(),
                         [&into](const QString& id) { into.append(id); });
    }

    // Waits until the daemon has handed out `n` ids, the entries know them and the window shows
    // them: the window hears of a change through an update posted to the event loop, which can
    // still be queued when the entries already say "running".
    bool wait_running(int n) {
        return wait_until([&] {
            int running = 0;
            for (const auto& e : entries())
                running += e.state == TrackedState::Running;
            return daemon->issued_ids().size() >= n && running >= n &&
                   window->page<DownloadsPage>().active_transactions.rows().size() >=
                       static_cast<std::size_t>(n);
        });
    }

    std::vector<TransactionItem> rows(const SharedList<TransactionItem>& list) {
        return list.rows();
    }
};

TEST_F(Tracking, InstallRunsFromPendingToCompleted) {
    daemon->hold_operation_replies = true;
    window->state().current_page = PageId::Search;
    window->page<ListPage>().package_rows.set(SharedList<PackageItem>(
        {row("org.mozilla.firefox", "Firefox", false), row("org.other.App", "Other", false)}));
    emit ui()->installRequested("org.mozilla.firefox");

    // Queued until the daemon answers.
    ASSERT_TRUE(wait_until(
        [&] { return window->page<DownloadsPage>().pending_transactions.rows().size() == 1; }));
    EXPECT_EQ(window->state().status_text.value(), "1 operation(s) queued");
    EXPECT_EQ(unfinished(), 1u);
    const TransactionItem pending =
        *window->page<DownloadsPage>().pending_transactions.rows().row(0);
    EXPECT_EQ(pending.status, "pending");
    EXPECT_EQ(pending.kind, "install");
    EXPECT_EQ(pending.name, "Firefox");
    EXPECT_TRUE(pending.id.isEmpty());
    ASSERT_TRUE(wait_until([&] { return daemon->calls_of("InstallPackage").size() == 1; }));
    EXPECT_EQ(daemon->calls_of("InstallPackage"), QStringList{"org.mozilla.firefox"});

    daemon->release_replies();
    ASSERT_TRUE(wait_until(
        [&] { return window->page<DownloadsPage>().active_transactions.rows().size() == 1; }));
    const QString id = daemon->issued_ids().at(0);
    EXPECT_EQ(window->page<DownloadsPage>().active_transactions.rows().row(0)->id, id);
    EXPECT_EQ(window->state().status_text.value(), "Installing Firefox (0%)");
    EXPECT_TRUE(window->page<DownloadsPage>().pending_transactions.rows().empty());

    daemon->emit_progress(id, 37);
    ASSERT_TRUE(wait_until(
        [&] { return window->state().status_text.value() == "Installing Firefox (37%)"; }));
    EXPECT_FLOAT_EQ(window->page<DownloadsPage>().active_transactions.rows().row(0)->progress,
                    0.37F);

    // A second request for the same package while it runs is dropped.
    emit ui()->installRequested("org.mozilla.firefox");
    settle();
    EXPECT_EQ(daemon->calls_of("InstallPackage").size(), 1);
    EXPECT_EQ(entries().size(), 1u);

    daemon->emit_progress(id, 100);
    daemon->emit_finished(id, true, "Installation successful");
    ASSERT_TRUE(
        wait_until([&] { return window->state().status_text.value() == "Installed Firefox."; }));
    ASSERT_EQ(window->page<DownloadsPage>().completed_transactions.rows().size(), 1u);
    const TransactionItem done =
        *window->page<DownloadsPage>().completed_transactions.rows().row(0);
    EXPECT_EQ(done.status, "completed");
    EXPECT_FLOAT_EQ(done.progress, 1.0F);
    EXPECT_EQ(unfinished(), 0u);
    const auto package_rows = window->page<ListPage>().package_rows.rows();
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
    ASSERT_TRUE(wait_until(
        [&] { return window->state().status_text.value() == "Installed org.gnome.Maps."; }));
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
    ASSERT_TRUE(
        wait_until([&] { return window->state().status_text.value() == "Operation failed."; }));
    const TransactionItem item =
        *window->page<DownloadsPage>().completed_transactions.rows().row(0);
    EXPECT_EQ(item.status, "failed");
    EXPECT_EQ(item.error, "Provider error: no such ref");
    EXPECT_FLOAT_EQ(item.progress, 0.30F);
}

TEST_F(Tracking, OtherClientsTransactionsAreIgnored) {
    window->state().status_text = "Before";
    window->page<ListPage>().package_rows.set(
        SharedList<PackageItem>({row("org.a.A", "A", false)}));
    daemon->emit_progress("0e9c6a52-0000-4000-8000-000000000000", 50);
    daemon->emit_finished("0e9c6a52-0000-4000-8000-000000000000", true, "Installation successful");
    settle(300);
    EXPECT_EQ(window->state().status_text.value(), "Before");
    EXPECT_FALSE(window->page<ListPage>().package_rows.rows().row(0)->installed);
    EXPECT_TRUE(window->page<DownloadsPage>().completed_transactions.rows().empty());
}

TEST_F(Tracking, MalformedSignalsAreSkipped) {
    emit ui()->installRequested("org.a.A");
    ASSERT_TRUE(wait_running(1));
    daemon->emit_malformed("TransactionProgress");
    daemon->emit_malformed("TransactionFinished");
    daemon->emit_progress(daemon->issued_ids()[0], 64);
    ASSERT_TRUE(wait_until(
        [&] { return window->state().status_text.value() == "Installing org.a.A (64%)"; }));
    EXPECT_EQ(entries()[0].state, TrackedState::Running);
}

TEST_F(Tracking, CancelMarksTheRowAndEndsUpdateAll) {
    daemon->before_reply = [&](const QString&, const QString&, const QString& id) {
        daemon->cancellable.insert(id);
    };
    window->page<DownloadsPage>().updating_all = true;
    emit ui()->installRequested("org.a.A");
    ASSERT_TRUE(wait_running(1));
    const QString id = daemon->issued_ids()[0];
    emit window->page<DownloadsPage>().cancelRequested(id);
    ASSERT_TRUE(wait_until(
        [&] { return window->page<DownloadsPage>().completed_transactions.rows().size() == 1; }));
    EXPECT_EQ(window->page<DownloadsPage>().completed_transactions.rows().row(0)->error,
              "Cancelled");
    EXPECT_EQ(window->page<DownloadsPage>().completed_transactions.rows().row(0)->status, "failed");
    ASSERT_TRUE(wait_until([&] { return !window->page<DownloadsPage>().updating_all.value(); }));
    EXPECT_EQ(daemon->calls_of("CancelTransaction"), QStringList{id});

    // An id the daemon does not consider cancellable changes nothing.
    emit ui()->installRequested("org.b.B");
    ASSERT_TRUE(wait_running(1));
    daemon->cancellable.clear();
    emit window->page<DownloadsPage>().cancelRequested(daemon->issued_ids()[1]);
    ASSERT_TRUE(wait_until([&] { return daemon->calls_of("CancelTransaction").size() == 2; }));
    settle(300);
    EXPECT_EQ(entries()[1].state, TrackedState::Running);
}

TEST_F(Tracking, RemovalOnTheInstalledPageDropsTheRow) {
    window->state().current_page = PageId::Installed;
    window->page<ListPage>().package_rows.set(SharedList<PackageItem>(
        {row("org.a.A", "A", true), row("org.mozilla.firefox", "Firefox", true),
         row("org.c.C", "C", true)}));
    emit ui()->removeRequested("org.mozilla.firefox");
    ASSERT_TRUE(wait_running(1));
    daemon->emit_finished(daemon->issued_ids()[0], true, "Removal successful");
    ASSERT_TRUE(
        wait_until([&] { return window->state().status_text.value() == "Removed Firefox."; }));
    const auto rows = window->page<ListPage>().package_rows.rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows.row(0)->id, "org.a.A");
    EXPECT_EQ(rows.row(1)->id, "org.c.C");
}

TEST_F(Tracking, RemovalOnTheSearchPageFlipsTheFlag) {
    window->state().current_page = PageId::Search;
    window->page<ListPage>().package_rows.set(
        SharedList<PackageItem>({row("org.mozilla.firefox", "Firefox", true)}));
    emit ui()->removeRequested("org.mozilla.firefox");
    ASSERT_TRUE(wait_running(1));
    daemon->emit_finished(daemon->issued_ids()[0], true, "Removal successful");
    ASSERT_TRUE(
        wait_until([&] { return window->state().status_text.value() == "Removed Firefox."; }));
    ASSERT_EQ(window->page<ListPage>().package_rows.rows().size(), 1u);
    EXPECT_FALSE(window->page<ListPage>().package_rows.rows().row(0)->installed);
}

TEST_F(Tracking, UpdateAllAndOneUpdateFinishing) {
    window->page<DownloadsPage>().available_updates.set(SharedList<PackageItem>(
        {row("org.a.A", "A", true), row("org.b.B", "B", true), row("org.c.C", "C", true)}));
    window->state().update_count = 3;
    emit ui()->updateRequested("org.b.B");
    ASSERT_TRUE(wait_running(1));
    emit window->page<DownloadsPage>().updateAllRequested();
    EXPECT_TRUE(window->page<DownloadsPage>().updating_all.value());
    ASSERT_TRUE(wait_running(3));
    EXPECT_EQ(daemon->calls_of("UpdatePackage"), (QStringList{"org.b.B", "org.a.A", "org.c.C"}));
    // Let every row's icon step finish: its refresh would put the running summary back into the
    // status line, which is how it should be, but not what this test looks at.
    settle(800);

    daemon->emit_finished(daemon->issued_ids()[0], true, "Update successful");
    ASSERT_TRUE(wait_until([&] { return window->state().status_text.value() == "Updated B."; }));
    EXPECT_EQ(window->state().update_count.value(), 2);
    ASSERT_EQ(window->page<DownloadsPage>().available_updates.rows().size(), 2u);
    EXPECT_EQ(window->page<DownloadsPage>().available_updates.rows().row(0)->id, "org.a.A");
    EXPECT_EQ(window->page<DownloadsPage>().available_updates.rows().row(1)->id, "org.c.C");
    EXPECT_FALSE(window->page<DownloadsPage>().updating_all.value());

    // A failed update leaves its row.
    window->page<DownloadsPage>().updating_all = true;
    daemon->emit_finished(daemon->issued_ids()[1], false, "network down");
    ASSERT_TRUE(
        wait_until([&] { return window->state().status_text.value() == "Operation failed."; }));
    EXPECT_EQ(window->page<DownloadsPage>().available_updates.rows().size(), 2u);
    EXPECT_FALSE(window->page<DownloadsPage>().updating_all.value());
}

// Update All while the daemon cannot take the calls: restarting (it answers with an error), then
// gone (nobody owns its name). Every row fails at once and no signal will ever come for it, so
// Update All must be offered again without waiting for some later update to finish.
TEST_F(Tracking, UpdatesThatCannotStartEndUpdateAll) {
    window->page<DownloadsPage>().available_updates.set(
        SharedList<PackageItem>({row("org.a.A", "A", true), row("org.b.B", "B", true)}));
    window->state().update_count = 2;
    for (const bool gone : {false, true}) {
        SCOPED_TRACE(gone ? "daemon gone" : "daemon answers with an error");
        if (gone) {
            daemon.reset();
            // Once the window knows, requests fail to connect; work it had sent before it knew
            // ends as stopped by the daemon (DaemonGoes).
            ASSERT_TRUE(wait_until([&] {
                return window->state().status_text.value() ==
                       "Warning: Vorel daemon not running. Start vorel-daemon first.";
            }));
        } else
            daemon->fail_operations = true;
        emit window->page<DownloadsPage>().updateAllRequested();
        EXPECT_TRUE(window->page<DownloadsPage>().updating_all.value());
        ASSERT_TRUE(wait_until([&] {
            return window->page<DownloadsPage>().completed_transactions.rows().size() == 2;
        }));
        for (const TransactionItem& item :
             rows(window->page<DownloadsPage>().completed_transactions.rows())) {
            EXPECT_EQ(item.status, "failed");
            EXPECT_EQ(item.error, "Failed to connect to daemon");
        }
        ASSERT_TRUE(
            wait_until([&] { return !window->page<DownloadsPage>().updating_all.value(); }));
        EXPECT_EQ(window->state().update_count.value(), 2);
        emit window->page<DownloadsPage>().clearCompletedRequested();
        ASSERT_TRUE(wait_until(
            [&] { return window->page<DownloadsPage>().completed_transactions.rows().empty(); }));
    }
}

// A failed start of another kind leaves a running Update All alone.
TEST_F(Tracking, AnInstallThatCannotStartKeepsUpdateAll) {
    window->page<DownloadsPage>().available_updates.set(
        SharedList<PackageItem>({row("org.a.A", "A", true)}));
    emit window->page<DownloadsPage>().updateAllRequested();
    ASSERT_TRUE(wait_running(1));
    daemon->fail_operations = true;
    emit ui()->installRequested("org.b.B");
    ASSERT_TRUE(wait_until(
        [&] { return window->page<DownloadsPage>().completed_transactions.rows().size() == 1; }));
    settle();
    EXPECT_TRUE(window->page<DownloadsPage>().updating_all.value());
}

TEST_F(Tracking, UpdateAllWithNoUpdatesDoesNothing) {
    emit window->page<DownloadsPage>().updateAllRequested();
    settle();
    EXPECT_FALSE(window->page<DownloadsPage>().updating_all.value());
    EXPECT_TRUE(entries().empty());
}

TEST_F(Tracking, InstallFromTheDetailPageReloadsIt) {
    QStringList detail_requests;
    window->state().current_page = PageId::Detail;
    frontend::AppDetailData detail;
    detail.flatpak_id = "org.mozilla.firefox";
    detail.name = "Firefox";
    window->page<DetailPage>().detail = detail;
    emit ui()->installRequested("org.mozilla.firefox");
    ASSERT_TRUE(entries().size() == 1 && entries()[0].from_detail);
    EXPECT_EQ(entries()[0].name, "Firefox");
    ASSERT_TRUE(wait_running(1));
    EXPECT_TRUE(window->page<DetailPage>().busy.value());

    record_detail_requests(detail_requests);
    daemon->emit_finished(daemon->issued_ids()[0], true, "Installation successful");
    ASSERT_TRUE(
        wait_until([&] { return window->state().status_text.value() == "Installed Firefox."; }));
    EXPECT_EQ(detail_requests, QStringList{"org.mozilla.firefox"});
    EXPECT_FALSE(window->page<DetailPage>().busy.value());

    // Left the page meanwhile: no reload.
    emit ui()->removeRequested("org.mozilla.firefox");
    ASSERT_TRUE(wait_running(1));
    window->state().current_page = PageId::Home;
    daemon->emit_finished(daemon->issued_ids()[1], true, "Removal successful");
    ASSERT_TRUE(
        wait_until([&] { return window->state().status_text.value() == "Removed Firefox."; }));
    EXPECT_EQ(detail_requests.size(), 1);
}

// The page reloads only while it still shows the package of the finished transaction: another
// application's page opened meanwhile stays as it is, and a page that offers the package from
// another of its sources (here the native one) counts as showing it.
TEST_F(Tracking, OnlyThePageOfTheFinishedPackageReloads) {
    QStringList detail_requests;
    record_detail_requests(detail_requests);
    window->state().current_page = PageId::Detail;
    frontend::AppDetailData firefox;
    firefox.flatpak_id = "org.mozilla.firefox";
    firefox.name = "Firefox";
    window->page<DetailPage>().detail = firefox;
    emit ui()->installRequested("org.mozilla.firefox");
    ASSERT_TRUE(wait_running(1));

    frontend::AppDetailData maps;
    maps.flatpak_id = "org.gnome.Maps";
    maps.name = "Maps";
    window->page<DetailPage>().detail = maps;
    daemon->emit_finished(daemon->issued_ids()[0], true, "Installation successful");
    ASSERT_TRUE(
        wait_until([&] { return window->state().status_text.value() == "Installed Firefox."; }));
    EXPECT_TRUE(detail_requests.isEmpty());
    EXPECT_EQ(window->page<DetailPage>().detail.value().name, "Maps");

    frontend::AppDetailData native;
    native.native_id = "distrobox:vorel-debian:vlc:deb";
    native.name = "VLC";
    window->page<DetailPage>().detail = native;
    emit ui()->installRequested("distrobox:vorel-debian:vlc:deb");
    ASSERT_TRUE(wait_until([&] {
        return daemon->issued_ids().size() == 2 && entries()[1].state == TrackedState::Running;
    }));
    daemon->emit_finished(daemon->issued_ids()[1], true, "Installation successful");
    ASSERT_TRUE(
        wait_until([&] { return window->state().status_text.value() == "Installed VLC."; }));
    EXPECT_EQ(detail_requests, QStringList{"distrobox:vorel-debian:vlc:deb"});
}

// The busy flag speaks of the package the page's button acts on: with Lutris preferred that is the
// game's Lutris package, not the Flatpak one the page also offers.
TEST_F(Tracking, DetailBusyFollowsThePackageTheButtonActsOn) {
    window->state().current_page = PageId::Detail;
    window->page<SettingsPage>().preferred_provider = "Lutris";
    frontend::AppDetailData detail;
    detail.flatpak_id = "org.example.Game";
    detail.lutris_id = "lutris:example-game";
    detail.name = "Example Game";
    window->page<DetailPage>().detail = detail;

    emit ui()->installRequested("org.example.Game");
    ASSERT_TRUE(wait_running(1));
    EXPECT_FALSE(window->page<DetailPage>().busy.value())
        << "the Flatpak package is not the one shown busy";

    emit ui()->installRequested("lutris:example-game");
    ASSERT_TRUE(wait_running(2));
    EXPECT_TRUE(window->page<DetailPage>().busy.value());

    // The page's reload is only recorded, so that the record stays as set here.
    QStringList reloads;
    record_detail_requests(reloads);
    daemon->emit_finished(daemon->issued_ids()[1], true, "Installation successful");
    ASSERT_TRUE(wait_until([&] { return !window->page<DetailPage>().busy.value(); }));
    EXPECT_EQ(reloads, QStringList{"lutris:example-game"});

    // With Flatpak preferred the still-running Flatpak install makes the page busy as soon as
    // the tracked list changes again.
    window->page<SettingsPage>().preferred_provider = "Flatpak";
    emit ui()->installRequested("org.example.Other");
    EXPECT_TRUE(wait_until([&] { return window->page<DetailPage>().busy.value(); }));
}

TEST_F(Tracking, ClearAllWhileAReplyIsOutstanding) {
    emit ui()->installRequested("org.done.App");
    ASSERT_TRUE(wait_running(1));
    daemon->emit_finished(daemon->issued_ids()[0], false, "x");
    ASSERT_TRUE(wait_until([&] { return entries()[0].state == TrackedState::Failed; }));
    daemon->hold_operation_replies = true;
    emit ui()->installRequested("org.waiting.App");
    ASSERT_TRUE(wait_until([&] { return daemon->issued_ids().size() == 2; }));
    emit window->page<DownloadsPage>().clearCompletedRequested();
    ASSERT_EQ(entries().size(), 1u);
    daemon->release_replies();
    ASSERT_TRUE(wait_until([&] { return entries()[0].state == TrackedState::Running; }));
    EXPECT_EQ(entries()[0].package_id, "org.waiting.App");
    EXPECT_EQ(entries()[0].id, daemon->issued_ids()[1]);
    ASSERT_TRUE(wait_until(
        [&] { return window->page<DownloadsPage>().completed_transactions.rows().empty(); }));
}

TEST_F(Tracking, AFlatpakReferenceInstallChangesNoRow) {
    window->page<ListPage>().package_rows.set(
        SharedList<PackageItem>({row("org.a.A", "A", false)}));
    frontend::handlers::register_flatpakref_handlers(*window, state, "https://h/app.flatpakref");
    window->page<InstallReferencePage>().title = "Maps";
    emit window->page<InstallReferencePage>().confirmed();
    EXPECT_EQ(window->state().current_page.value(), PageId::Downloads);
    ASSERT_TRUE(wait_running(1));
    EXPECT_EQ(daemon->calls_of("InstallFlatpakref"), QStringList{"https://h/app.flatpakref"});
    EXPECT_EQ(window->state().status_text.value(), "Installing Maps (0%)");
    daemon->emit_finished(daemon->issued_ids()[0], true, "Installation successful");
    ASSERT_TRUE(
        wait_until([&] { return window->state().status_text.value() == "Installed Maps."; }));
    EXPECT_FALSE(window->page<ListPage>().package_rows.rows().row(0)->installed);
}

TEST_F(Tracking, CancelOfAQueuedRowIsSentOnceItsIdArrives) {
    daemon->hold_operation_replies = true;
    daemon->before_reply = [&](const QString&, const QString&, const QString& id) {
        daemon->cancellable.insert(id);
    };
    emit ui()->installRequested("org.a.A");
    emit ui()->installRequested("org.b.B");
    ASSERT_TRUE(wait_until([&] {
        return daemon->issued_ids().size() == 2 &&
               window->page<DownloadsPage>().pending_transactions.rows().size() == 2;
    }));
    const TransactionItem queued =
        *window->page<DownloadsPage>().pending_transactions.rows().row(1);
    EXPECT_TRUE(queued.id.isEmpty());
    ASSERT_FALSE(queued.key.isEmpty());
    EXPECT_NE(queued.key, window->page<DownloadsPage>().pending_transactions.rows().row(0)->key);

    // The row knows no id yet: nothing can be sent, and an empty id is never sent.
    emit window->page<DownloadsPage>().cancelQueuedRequested(queued.key);
    emit window->page<DownloadsPage>().cancelRequested("");
    settle(300);
    EXPECT_TRUE(daemon->calls_of("CancelTransaction").isEmpty());
    EXPECT_EQ(window->page<DownloadsPage>().pending_transactions.rows().size(), 2u);

    // Once the daemon answers, the kept cancel goes out with that row's id, once.
    daemon->release_replies();
    const QString cancelled_id = daemon->issued_ids()[1];
    ASSERT_TRUE(wait_until(
        [&] { return window->page<DownloadsPage>().completed_transactions.rows().size() == 1; }));
    EXPECT_EQ(daemon->calls_of("CancelTransaction"), QStringList{cancelled_id});
    const TransactionItem done =
        *window->page<DownloadsPage>().completed_transactions.rows().row(0);
    EXPECT_EQ(done.name, "org.b.B");
    EXPECT_EQ(done.error, "Cancelled");
    ASSERT_EQ(window->page<DownloadsPage>().active_transactions.rows().size(), 1u);
    EXPECT_EQ(window->page<DownloadsPage>().active_transactions.rows().row(0)->id,
              daemon->issued_ids()[0]);

    // A row whose id is known by the time its key arrives is cancelled at once.
    emit window->page<DownloadsPage>().cancelQueuedRequested(
        window->page<DownloadsPage>().active_transactions.rows().row(0)->key);
    ASSERT_TRUE(wait_until(
        [&] { return window->page<DownloadsPage>().completed_transactions.rows().size() == 2; }));
    EXPECT_EQ(daemon->calls_of("CancelTransaction"),
              (QStringList{cancelled_id, daemon->issued_ids()[0]}));
    // A finished row's key, or a key that names nothing, sends nothing.
    emit window->page<DownloadsPage>().cancelQueuedRequested(done.key);
    emit window->page<DownloadsPage>().cancelQueuedRequested("no such row");
    settle(300);
    EXPECT_EQ(daemon->calls_of("CancelTransaction").size(), 2);
}

TEST_F(Tracking, ProgressRowsChangeInPlace) {
    emit ui()->installRequested("org.a.A");
    emit ui()->installRequested("org.b.B");
    ASSERT_TRUE(wait_running(2));
    settle(500);  // the icon steps' refreshes
    auto* model = window->page<DownloadsPage>().activeModel();
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    const QString icon_before =
        window->page<DownloadsPage>().active_transactions.rows().row(0)->icon.url();
    const QString key_before = window->page<DownloadsPage>().active_transactions.rows().row(0)->key;
    // A burst of signals: the rows change in place, only in their progress, and show the last.
    const QString id = daemon->issued_ids()[0];
    for (int p = 1; p <= 100; ++p)
        daemon->emit_progress(id, static_cast<uchar>(p));
    ASSERT_TRUE(wait_until(
        [&] { return window->state().status_text.value() == "Installing org.a.A (100%)"; }));
    settle(200);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(removed.count(), 0);
    EXPECT_GE(changed.count(), 1);
    for (const auto& args : changed)
        EXPECT_EQ(args.at(2).value<QList<int>>(), QList<int>{Qt::UserRole + 4});  // progress only
    EXPECT_EQ(window->page<DownloadsPage>().active_transactions.rows().row(0)->icon.url(),
              icon_before);
    EXPECT_EQ(window->page<DownloadsPage>().active_transactions.rows().row(0)->key, key_before);
    EXPECT_EQ(window->page<DownloadsPage>().active_transactions.rows().row(1)->progress, 0.0F);
}

TEST_F(Tracking, ABurstOfChangesIsOneRefresh) {
    emit ui()->installRequested("org.a.A");
    ASSERT_TRUE(wait_running(1));
    settle(500);
    QSignalSpy changed(window->page<DownloadsPage>().activeModel(),
                       &QAbstractItemModel::dataChanged);
    const QString id = daemon->issued_ids()[0];
    for (int p = 1; p <= 50; ++p) {
        state.tracked_transactions->with([&](frontend::TransactionList& list) {
            list.apply_progress(id, static_cast<std::uint8_t>(p));
        });
        frontend::transactions::push_transactions_to_ui(state.tracked_transactions,
                                                        window->as_weak());
    }
    ASSERT_TRUE(wait_until(
        [&] { return window->state().status_text.value() == "Installing org.a.A (50%)"; }));
    settle(200);
    EXPECT_EQ(changed.count(), 1);
    // The next change after the refresh has run gets a refresh of its own.
    state.tracked_transactions->with(
        [&](frontend::TransactionList& list) { list.apply_progress(id, 60); });
    frontend::transactions::push_transactions_to_ui(state.tracked_transactions, window->as_weak());
    ASSERT_TRUE(wait_until(
        [&] { return window->state().status_text.value() == "Installing org.a.A (60%)"; }));
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(Tracking, ProgressAboveAHundredShowsAsAHundred) {
    emit ui()->installRequested("org.mozilla.firefox");
    ASSERT_TRUE(wait_running(1));
    const QString id = daemon->issued_ids()[0];
    // The signal carries a byte. Each value shows a percentage other than the one before, so
    // that every step is seen.
    const struct {
        uchar sent;
        int shown;
    } cases[] = {{50, 50}, {0, 0}, {101, 100}, {37, 37}, {255, 100}, {42, 42}, {100, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "progress " << int(c.sent));
        daemon->emit_progress(id, c.sent);
        const QString text = QStringLiteral("Installing org.mozilla.firefox (%1%)").arg(c.shown);
        ASSERT_TRUE(wait_until([&] { return window->state().status_text.value() == text; }))
            << window->state().status_text.value().toStdString();
        const TransactionItem row =
            *window->page<DownloadsPage>().active_transactions.rows().row(0);
        EXPECT_FLOAT_EQ(row.progress, static_cast<float>(c.shown) / 100.0F);
        EXPECT_EQ(row.status, "running");
    }
}

// The daemon goes away in the middle of the work: its process ends, or it gives up its name
// (a new version taking over). No signal will come for what it was doing.
enum class Departure { ProcessEnds, NameGivenUp };

class DaemonGoes : public Tracking, public ::testing::WithParamInterface<Departure> {
protected:
    void depart() {
        if (GetParam() == Departure::ProcessEnds) {
            daemon.reset();
        } else {
            daemon->release_name();
            old_daemon = std::move(daemon);
        }
    }

    std::unique_ptr<ScriptedDaemon> old_daemon;
};

TEST_P(DaemonGoes, ItsTransactionsEndAsFailedAndANewDaemonIsFollowed) {
    const QString gone = "The Vorel daemon stopped before this finished";
    const QString not_running = "Warning: Vorel daemon not running. Start vorel-daemon first.";
    // One install running with a full bar, one queued behind an unanswered call.
    emit ui()->installRequested("org.a.A");
    ASSERT_TRUE(wait_running(1));
    daemon->emit_progress(daemon->issued_ids()[0], 100);
    ASSERT_TRUE(wait_until(
        [&] { return window->state().status_text.value() == "Installing org.a.A (100%)"; }));
    daemon->hold_operation_replies = true;
    emit ui()->updateRequested("org.b.B");
    ASSERT_TRUE(wait_until([&] { return daemon->calls_of("UpdatePackage").size() == 1; }));
    window->page<DownloadsPage>().updating_all = true;

    depart();
    // The status line is set after the rows.
    ASSERT_TRUE(wait_until([&] { return window->state().status_text.value() == not_running; }));
    ASSERT_EQ(window->page<DownloadsPage>().completed_transactions.rows().size(), 2u);
    EXPECT_EQ(unfinished(), 0u);
    for (const TransactionItem& row :
         rows(window->page<DownloadsPage>().completed_transactions.rows())) {
        SCOPED_TRACE(row.name.toStdString());
        EXPECT_EQ(row.status, "failed");
        EXPECT_EQ(row.error, gone);
    }
    EXPECT_FALSE(window->page<DownloadsPage>().updating_all.value());
    // Nothing claims the updates are known while nobody answers.
    emit ui()->refreshUpdatesRequested();
    ASSERT_TRUE(
        wait_until([&] { return !window->page<DownloadsPage>().checking_updates.value(); }));
    EXPECT_EQ(window->state().status_text.value(), not_running);

    // The ended rows can be cleared.
    emit window->page<DownloadsPage>().clearCompletedRequested();
    ASSERT_TRUE(wait_until(
        [&] { return window->page<DownloadsPage>().completed_transactions.rows().empty(); }));
    EXPECT_TRUE(entries().empty());

    // A daemon that comes back is followed as before.
    daemon = std::make_unique<ScriptedDaemon>();
    ASSERT_TRUE(wait_until(
        [&] { return window->state().status_text.value() == "Connected to Vorel daemon."; }));
    emit ui()->installRequested("org.a.A");
    ASSERT_TRUE(wait_running(1));
    EXPECT_EQ(daemon->calls_of("InstallPackage"), QStringList{"org.a.A"});
    daemon->emit_progress(daemon->issued_ids()[0], 40);
    ASSERT_TRUE(wait_until(
        [&] { return window->state().status_text.value() == "Installing org.a.A (40%)"; }));
    daemon->emit_finished(daemon->issued_ids()[0], true, "Installation successful");
    ASSERT_TRUE(
        wait_until([&] { return window->state().status_text.value() == "Installed org.a.A."; }));
    EXPECT_EQ(entries()[0].state, TrackedState::Completed);
}

INSTANTIATE_TEST_SUITE_P(Tracking, DaemonGoes,
                         ::testing::Values(Departure::ProcessEnds, Departure::NameGivenUp),
                         [](const auto& info) {
                             return info.param == Departure::ProcessEnds ? "ProcessEnds"
                                                                         : "NameGivenUp";
                         });

// Start-up without a daemon, which appears later.
class LateDaemon : public ControllerTest {};

TEST_F(LateDaemon, NoDaemonFailsTheRow) {
    start(/*with_daemon=*/false);
    EXPECT_EQ(window->state().status_text.value(),
              "Warning: Vorel daemon not running. Start vorel-daemon first.");
    emit ui()->installRequested("org.a.A");
    ASSERT_TRUE(wait_until(
        [&] { return window->page<DownloadsPage>().completed_transactions.rows().size() == 1; }));
    const TransactionItem item =
        *window->page<DownloadsPage>().completed_transactions.rows().row(0);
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
    EXPECT_EQ(window->state().status_text.value(),
              "Warning: Vorel daemon not running. Start vorel-daemon first.");
    EXPECT_FALSE(helpers_has_proxy());
    daemon = std::make_unique<ScriptedDaemon>();
    emit ui()->installRequested("org.a.A");
    ASSERT_TRUE(wait_until([&] {
        return daemon->issued_ids().size() == 1 && entries()[0].state == TrackedState::Running;
    }));
    EXPECT_TRUE(helpers_has_proxy());
    daemon->emit_finished(daemon->issued_ids()[0], true, "Installation successful");
    ASSERT_TRUE(
        wait_until([&] { return window->state().status_text.value() == "Installed org.a.A."; }));
    EXPECT_EQ(entries()[0].state, TrackedState::Completed);
}

}  // namespace
}  // namespace vorel::test
