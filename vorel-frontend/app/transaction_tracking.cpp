#include "vorel-frontend/app/transaction_tracking.h"

#include <qcoro/qcorofuture.h>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "libvorel/package_id.h"
#include "vorel-frontend/bus/daemon_calls.h"
#include "vorel-frontend/bus/daemon_presence.h"
#include "vorel-frontend/bus/daemon_session.h"
#include "vorel-frontend/icons/package_icon_sources.h"
#include "vorel-frontend/pages/detail/detail_busy.h"
#include "vorel-frontend/pages/detail/detail_page.h"
#include "vorel-frontend/pages/downloads/downloads_page.h"
#include "vorel-frontend/pages/install_reference/install_reference_page.h"
#include "vorel-frontend/pages/list/list_page.h"

namespace vorel::frontend::transactions {

namespace {

const QString kConnectFailed = QStringLiteral("Failed to connect to daemon");
const QString kDaemonStopped = QStringLiteral("The Vorel daemon stopped before this finished");

SharedList<TransactionItem> to_items(const std::vector<TrackedTx>& entries) {
    std::vector<TransactionItem> items;
    items.reserve(entries.size());
    for (const TrackedTx& entry : entries)
        items.push_back(to_transaction_item(entry));
    return SharedList<TransactionItem>(std::move(items));
}

// The detail page shows a package when it offers it from one of its sources.
bool detail_shows_package(const AppDetailData& detail, const QString& package_id) {
    return !package_id.isEmpty() &&
           (detail.flatpak_id == package_id || detail.native_id == package_id ||
            detail.lutris_id == package_id);
}

void post_finish_update(const AppWindowWeak& window, FinishInfo info,
                        const SharedTransactions& tracked) {
    window.post(
        [info = std::move(info), tracked](AppWindow& w) { apply_finish_update(w, info, tracked); });
}

// Runs a blocking lookup on the pool; a lookup that throws counts as no icon. (A plain function,
// not a coroutine: the lookup's captures are moved into the job, never into a coroutine frame.)
template <class Fn>
QFuture<std::optional<RawIcon>> icon_job(Fn fn) {
    return QtConcurrent::run(QThreadPool::globalInstance(),
                             [fn = std::move(fn)]() -> std::optional<RawIcon> {
                                 try {
                                     return fn();
                                 } catch (...) {
                                     return std::nullopt;
                                 }
                             });
}

QCoro::Task<> daemon_call_task(std::uint64_t serial, QString package_id, QString name, QString kind,
                               SharedProxy shared_proxy, SharedTransactions tracked,
                               AppWindowWeak window) {
    std::optional<VorelDaemonProxy> proxy = get_proxy(shared_proxy);
    if (!proxy) {
        proxy = co_await daemon_calls::connect_proxy();
        if (proxy) {
            shared_proxy->with([&](DaemonSession& session) { session.proxy = *proxy; });
            // Without a listener nothing would ever report how this and later operations end.
            ensure_signal_listener(shared_proxy, *proxy, tracked, window);
        }
    }
    std::optional<QString> id;
    if (proxy)
        id = co_await daemon_calls::start_operation(*proxy, kind, package_id);
    if (!id) {
        tracked->with([&](TransactionList& list) { list.fail(serial, kConnectFailed); });
        push_transactions_to_ui(tracked, window);
        // An update that never started has finished as surely as one the daemon reports on, and
        // no signal will come for it: without this, Update All stayed disabled until some later
        // update happened to finish.
        if (kind == QLatin1String("update"))
            window.post([](AppWindow& w) { w.page<DownloadsPage>().updating_all = false; });
        co_return;
    }
    bool cancel = false;
    const std::vector<FinishInfo> finishes = tracked->with([&](TransactionList& list) {
        std::vector<FinishInfo> done = list.assign_id(serial, *id);
        cancel = list.take_kept_cancel(serial);
        return done;
    });
    push_transactions_to_ui(tracked, window);
    for (const FinishInfo& info : finishes)
        post_finish_update(window, info, tracked);
    // The user pressed Cancel while the row was still waiting for this id.
    if (cancel)
        cancel_transaction(*id, tracked, window, proxy);

    std::optional<RawIcon> icon = co_await load_icon_for_pkg(package_id, name);
    WindowImage image = icon ? WindowImage(icon->to_ui_image()) : WindowImage();
    tracked->with([&](TransactionList& list) { list.set_icon(*id, std::move(image)); });
    push_transactions_to_ui(tracked, window);
}

// A posted window refresh; when it is dropped without running (the window has gone), the next
// change must be able to post a new one.
struct PushTicket {
    explicit PushTicket(SharedTransactions list) : tracked(std::move(list)) {}
    PushTicket(const PushTicket&) = delete;
    PushTicket& operator=(const PushTicket&) = delete;
    ~PushTicket() {
        if (!ran)
            tracked->with([](TransactionList& list) { list.drop_push(); });
    }
    SharedTransactions tracked;
    bool ran = false;
};

void apply_snapshot(AppWindow& w, const TransactionSnapshot& snap,
                    const SharedTransactions& tracked) {
    w.page<DownloadsPage>().active_transactions.set(to_items(snap.running));
    w.page<DownloadsPage>().pending_transactions.set(to_items(snap.pending));
    w.page<DownloadsPage>().completed_transactions.set(to_items(snap.finished));
    if (!snap.summary.isEmpty())
        w.state().status_text = snap.summary;
    detail::update_busy(w, tracked);
}

// The listener ends as a whole when either stream ends.
struct ListenerLife {
    bool ended = false;
};

// Reads one subscription until it ends or the other one has ended; `apply` gets the arguments of
// every signal that decodes.
template <class Stream, class Apply>
QCoro::Task<> follow(Stream stream, std::shared_ptr<ListenerLife> life, Apply apply) {
    while (!life->ended) {
        auto item = co_await stream.next();
        if (life->ended)
            co_return;
        if (!item) {
            life->ended = true;
            co_return;
        }
        const auto args = item->args();
        if (args)
            apply(args.value());
    }
}

}  // namespace

QCoro::Task<> run_signal_listener(VorelDaemonProxy proxy, SharedTransactions tracked,
                                  AppWindowWeak window) {
    // Both subscriptions are requested before either is awaited.
    QCoro::Task<BusResult<TransactionProgressStream>> progress_request =
        proxy.receive_transaction_progress();
    QCoro::Task<BusResult<TransactionFinishedStream>> finished_request =
        proxy.receive_transaction_finished();
    BusResult<TransactionProgressStream> progress = co_await std::move(progress_request);
    BusResult<TransactionFinishedStream> finished = co_await std::move(finished_request);
    if (!progress || !finished)
        co_return;
    // One loop per stream, so that a busy stream never holds back the other.
    auto life = std::make_shared<ListenerLife>();
    QCoro::Task<> progress_loop =
        follow(progress.value(), life, [tracked, window](const auto& args) {
            tracked->with([&](TransactionList& list) {
                list.apply_progress(args.transaction_id, args.progress);
            });
            push_transactions_to_ui(tracked, window);
        });
    QCoro::Task<> finished_loop =
        follow(finished.value(), life, [tracked, window](const auto& args) {
            const std::optional<FinishInfo> info = tracked->with([&](TransactionList& list) {
                return list.apply_finished(args.transaction_id, args.success, args.message);
            });
            push_transactions_to_ui(tracked, window);
            if (info)
                post_finish_update(window, *info, tracked);
        });
    co_await std::move(progress_loop);
    co_await std::move(finished_loop);
}

TransactionItem to_transaction_item(const TrackedTx& entry) {
    TransactionItem item;
    item.error = entry.error;
    item.icon = entry.icon;
    item.id = entry.id;
    item.name = entry.name;
    item.progress = entry.progress;
    item.status = state_text(entry.state);
    item.kind = entry.kind;
    item.key = QString::number(entry.serial);
    return item;
}

void begin_transaction(QString package_id, QString name, QString kind, bool installed_after,
                       bool from_detail, SharedTransactions tracked, SharedProxy shared_proxy,
                       AppWindowWeak window) {
    const std::optional<std::uint64_t> serial = tracked->with([&](TransactionList& list) {
        return list.begin(package_id, name, kind, installed_after, from_detail);
    });
    if (!serial)
        return;
    push_transactions_to_ui(tracked, window);
    daemon_call_task(*serial, std::move(package_id), std::move(name), std::move(kind),
                     std::move(shared_proxy), std::move(tracked), std::move(window));
}

void push_transactions_to_ui(const SharedTransactions& tracked, const AppWindowWeak& window) {
    // A burst of changes (progress signals arrive many a second) becomes one refresh: while one
    // is waiting to run, later changes leave it to that one, which reads the list when it runs
    // and so shows all of them. It still runs before anything posted after this call.
    if (!tracked->with([](TransactionList& list) { return list.schedule_push(); }))
        return;
    auto ticket = std::make_shared<PushTicket>(tracked);
    window.post([ticket](AppWindow& w) {
        ticket->ran = true;
        const TransactionSnapshot snap =
            ticket->tracked->with([](TransactionList& list) { return list.take_push_snapshot(); });
        apply_snapshot(w, snap, ticket->tracked);
    });
}

bool has_ongoing_transaction_for_package(const SharedTransactions& tracked,
                                         const QString& package_id) {
    return tracked->with([&](TransactionList& list) { return list.has_ongoing(package_id); });
}

QCoro::Task<std::optional<RawIcon>> load_icon_for_pkg(QString package_id, QString name) {
    // The job is made in a statement of its own: a temporary that lives across a suspension
    // point inside a co_await expression is not safe with this compiler.
    QFuture<std::optional<RawIcon>> job;
    const std::string text = package_id.toStdString();
    const vorel::IdIcon icon = vorel::icon_by_id(vorel::read_package_id(text));
    switch (icon.source) {
        case vorel::IdIcon::Source::None:
            co_return std::nullopt;
        case vorel::IdIcon::Source::AppImageStore:
            job = icon_job([stem = std::string(icon.stem)] {
                return icons::load_appimage_icon(std::nullopt, stem);
            });
            break;
        case vorel::IdIcon::Source::Native:
            job = icon_job(
                [name = name.toStdString()] { return icons::load_native_package_icon(name); });
            break;
        case vorel::IdIcon::Source::Flatpak:
            job = icon_job([id = text] { return icons::load_local_flatpak_icon(id); });
            break;
    }
    co_return co_await job;
}

QCoro::Task<> cancel_transaction(QString transaction_id, SharedTransactions tracked,
                                 AppWindowWeak window, std::optional<VorelDaemonProxy> proxy) {
    // An empty id names no transaction (a queued row's cancel goes through cancel_queued).
    if (!proxy || transaction_id.isEmpty())
        co_return;
    const std::optional<bool> cancelled = co_await daemon_calls::cancel(*proxy, transaction_id);
    if (!cancelled || !*cancelled)
        co_return;
    tracked->with([&](TransactionList& list) { list.mark_cancelled(transaction_id); });
    push_transactions_to_ui(tracked, window);
    window.post([](AppWindow& w) { w.page<DownloadsPage>().updating_all = false; });
}

void cancel_queued(const QString& row_key, const SharedTransactions& tracked,
                   const AppWindowWeak& window, std::optional<VorelDaemonProxy> proxy) {
    bool ok = false;
    const std::uint64_t serial = row_key.toULongLong(&ok);
    if (!ok)
        return;
    const std::optional<QString> id =
        tracked->with([&](TransactionList& list) { return list.request_cancel(serial); });
    if (id)
        cancel_transaction(*id, tracked, window, std::move(proxy));
}

void follow_daemon_name(const SharedProxy& shared_proxy, const QDBusConnection& connection,
                        SharedTransactions tracked, AppWindowWeak window) {
    const bool followed =
        shared_proxy->with([](DaemonSession& session) { return session.presence != nullptr; });
    if (followed)
        return;
    auto presence = std::make_shared<DaemonPresence>(
        connection, [tracked, window] { daemon_lost(tracked, window); },
        [window] {
            window.post([](AppWindow& w) { w.state().status_text = daemon_connected_text(); });
        });
    shared_proxy->with([&](DaemonSession& session) { session.presence = std::move(presence); });
}

void ensure_signal_listener(const SharedProxy& shared_proxy, VorelDaemonProxy proxy,
                            SharedTransactions tracked, AppWindowWeak window) {
    const bool start = shared_proxy->with([](DaemonSession& session) {
        if (session.listener_started)
            return false;
        session.listener_started = true;
        return true;
    });
    if (!start)
        return;
    // The listener's subscriptions follow the daemon's name to a new owner by themselves; what
    // they cannot tell is that the old one has gone.
    follow_daemon_name(shared_proxy, proxy.connection(), tracked, window);
    run_signal_listener(std::move(proxy), std::move(tracked), std::move(window));
}

void daemon_lost(const SharedTransactions& tracked, const AppWindowWeak& window) {
    tracked->with([](TransactionList& list) { list.fail_ongoing(kDaemonStopped); });
    push_transactions_to_ui(tracked, window);
    // After the refresh, which leaves the status line alone once nothing is ongoing.
    window.post([](AppWindow& w) {
        w.state().status_text = daemon_not_running_text();
        w.page<DownloadsPage>().updating_all = false;
    });
}

void apply_finish_update(AppWindow& window, const FinishInfo& info,
                         const SharedTransactions& tracked) {
    if (info.success) {
        std::vector<PackageItem> rows;
        const bool drop = info.kind == QLatin1String("remove") &&
                          window.state().current_page.value() == PageId::Installed;
        for (const PackageItem& row : window.page<ListPage>().package_rows.rows()) {
            if (row.id == info.package_id) {
                if (drop)
                    continue;
                PackageItem changed = row;
                changed.installed = info.installed_after;
                rows.push_back(std::move(changed));
            } else {
                rows.push_back(row);
            }
        }
        window.page<ListPage>().package_rows.set(SharedList<PackageItem>(std::move(rows)));

        QString verb = QStringLiteral("Installed");
        if (info.kind == QLatin1String("remove"))
            verb = QStringLiteral("Removed");
        else if (info.kind == QLatin1String("update"))
            verb = QStringLiteral("Updated");
        window.state().status_text = QStringLiteral("%1 %2.").arg(verb, info.name);

        // Only a page that still shows this package is reloaded: the user may have opened
        // another application's page meanwhile, and reloading that one under this package's id
        // would replace it.
        if (info.from_detail && window.state().current_page.value() == PageId::Detail &&
            detail_shows_package(window.page<DetailPage>().detail.value(), info.package_id))
            emit window.state().detailRequested(info.package_id);

        if (info.kind == QLatin1String("update")) {
            std::vector<PackageItem> updates;
            for (const PackageItem& row : window.page<DownloadsPage>().available_updates.rows()) {
                if (row.id != info.package_id)
                    updates.push_back(row);
            }
            const int count = static_cast<int>(updates.size());
            window.page<DownloadsPage>().available_updates.set(
                SharedList<PackageItem>(std::move(updates)));
            window.state().update_count = count;
        }
    } else {
        window.state().status_text = QStringLiteral("Operation failed.");
    }
    if (info.kind == QLatin1String("update"))
        window.page<DownloadsPage>().updating_all = false;
    detail::update_busy(window, tracked);
}

}  // namespace vorel::frontend::transactions
