#pragma once

// Tracking of the installs, removals and updates begun in this run: the downloads page, the
// status summary, the duplicate rule, the daemon calls and the daemon's signals.

#include <qcoro/qcorotask.h>
#include <QDBusConnection>
#include <QString>
#include <optional>

#include "vorel-frontend/bus/daemon_session.h"
#include "vorel-frontend/icons/raw_icon.h"
#include "vorel-frontend/transactions/transaction_list.h"
#include "vorel-frontend/window/app_window.h"
#include "vorel-frontend/window/window_records.h"

namespace vorel::frontend::transactions {

// Records a pending transaction (unless the package already has a pending or running one, then
// nothing happens), refreshes the downloads page and starts the daemon call. Main thread.
void begin_transaction(QString package_id, QString name, QString kind, bool installed_after,
                       bool from_detail, SharedTransactions tracked, SharedProxy shared_proxy,
                       AppWindowWeak window);

// Publishes the three sections, the unfinished count, the summary and the detail page's busy
// flag through one posted window update.
void push_transactions_to_ui(const SharedTransactions& tracked, const AppWindowWeak& window);

bool has_ongoing_transaction_for_package(const SharedTransactions& tracked,
                                         const QString& package_id);

// The row icon of a tracked transaction, chosen by the form of the package id.
QCoro::Task<std::optional<RawIcon>> load_icon_for_pkg(QString package_id, QString name);

// Asks the daemon to cancel; a true answer marks the row failed with "Cancelled".
QCoro::Task<> cancel_transaction(QString transaction_id, SharedTransactions tracked,
                                 AppWindowWeak window, std::optional<VorelDaemonProxy> proxy);

// Cancel of a row by its key (TransactionItem::key): sent at once when the row's transaction id is
// known, otherwise kept and sent by the daemon-call task when the id arrives. Main thread.
void cancel_queued(const QString& row_key, const SharedTransactions& tracked,
                   const AppWindowWeak& window, std::optional<VorelDaemonProxy> proxy);

// Follows TransactionProgress and TransactionFinished until either subscription ends.
QCoro::Task<> run_signal_listener(VorelDaemonProxy proxy, SharedTransactions tracked,
                                  AppWindowWeak window);

// Follows the daemon's name on `connection` from now on, unless it is followed already: the
// status line says "Connected to Vorel daemon." each time the daemon takes its name, and
// daemon_lost runs each time it gives it up (main thread).
void follow_daemon_name(const SharedProxy& shared_proxy, const QDBusConnection& connection,
                        SharedTransactions tracked, AppWindowWeak window);

// Starts the listener on `proxy` unless one was started already in this run, together with the
// watch on the daemon's name over the same connection when none is kept yet (main thread).
void ensure_signal_listener(const SharedProxy& shared_proxy, VorelDaemonProxy proxy,
                            SharedTransactions tracked, AppWindowWeak window);

// The daemon's name has lost its owner: every pending or running transaction ends as failed
// with "The Vorel daemon stopped before this finished", and the status line says the daemon is
// not running. Main thread.
void daemon_lost(const SharedTransactions& tracked, const AppWindowWeak& window);

// What a finished transaction changes in the rest of the window (main thread).
void apply_finish_update(AppWindow& window, const FinishInfo& info,
                         const SharedTransactions& tracked);

// TrackedTx as a row of the downloads page.
TransactionItem to_transaction_item(const TrackedTx& entry);

}  // namespace vorel::frontend::transactions
