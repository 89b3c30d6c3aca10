#pragma once

#include <QString>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "vorel-frontend/common/locked.h"
#include "vorel-frontend/transactions/tracked_tx.h"
#include "vorel-frontend/window/window_image.h"

namespace vorel::frontend {

// What the rest of the window needs to know when a tracked transaction has finished.
struct FinishInfo {
    QString kind;
    QString package_id;
    QString name;
    bool success = false;
    bool installed_after = false;
    bool from_detail = false;
};

// The three sections of the downloads page and the status summary, copied out of the list.
struct TransactionSnapshot {
    std::vector<TrackedTx> running;
    std::vector<TrackedTx> pending;
    std::vector<TrackedTx> finished;
    QString summary;  // empty when nothing is running or pending
    int unfinished_count = 0;
};

// progress × 100 truncated toward zero; a value that is not a number gives 0, values beyond the
// integer range saturate.
int progress_percent(float progress);

// "Installing Firefox (42%)", "2 operation(s) queued" or the empty text.
QString summary_text(const std::vector<TrackedTx>& running, const std::vector<TrackedTx>& pending);

// The ordered record of the operations begun in this run. Plain data: callers hold the lock.
//
// The daemon starts an operation before it answers the method call, so the operation's signals
// can arrive before the entry knows its transaction id. While any entry is still waiting for its
// id, signals that match no entry are kept (a bounded number) and applied to the entry that
// receives that id.
class TransactionList {
public:
    // Appends a pending entry unless the package already has an ongoing one. Returns the entry's
    // serial, or nothing when the request is a duplicate.
    std::optional<std::uint64_t> begin(const QString& package_id, const QString& name,
                                       const QString& kind, bool installed_after, bool from_detail);

    bool has_ongoing(const QString& package_id) const;

    // The daemon answered with `id`: the entry becomes running, then every signal that arrived
    // early for that id is applied in arrival order. Returns the finish records those produced.
    std::vector<FinishInfo> assign_id(std::uint64_t serial, const QString& id);

    // The method call could not be made or failed. An entry that has already ended keeps its
    // outcome.
    void fail(std::uint64_t serial, const QString& error);

    // The daemon has gone: no signal will come for the pending and running entries any more,
    // and each of them ends as failed with `error`.
    void fail_ongoing(const QString& error);

    void set_icon(const QString& id, WindowImage icon);

    // A progress signal; values above 100 count as 100. Returns whether an entry took it.
    bool apply_progress(const QString& id, std::uint8_t progress);

    // A finished signal; returns what the window must apply when an entry matched.
    std::optional<FinishInfo> apply_finished(const QString& id, bool success,
                                             const QString& message);

    // A true reply to CancelTransaction.
    bool mark_cancelled(const QString& id);

    // Cancel of the entry `serial` (a row's key). Returns the id to send CancelTransaction with;
    // nothing when the entry is gone or finished, or when it is still waiting for its id: then the
    // cancel is kept, and take_kept_cancel tells the daemon-call task once the id has arrived.
    std::optional<QString> request_cancel(std::uint64_t serial);
    // Whether a cancel was kept for the entry; forgets it.
    bool take_kept_cancel(std::uint64_t serial);

    // Window refreshes are coalesced: schedule_push() is true when no refresh is waiting yet (the
    // caller then posts one); the refresh, when it runs, takes the snapshot with
    // take_push_snapshot(), which makes the next change schedule a new one. drop_push() forgets a
    // waiting refresh that will never run.
    bool schedule_push();
    TransactionSnapshot take_push_snapshot();
    void drop_push();

    // Removes every finished entry, keeping the order of the others.
    void clear_finished();

    TransactionSnapshot snapshot() const;
    const std::vector<TrackedTx>& entries() const { return entries_; }
    // Signals kept for entries still waiting for their id.
    std::size_t early_signal_count() const { return early_.size(); }

    static constexpr std::size_t kMaxEarlySignals = 256;

private:
    struct EarlySignal {
        QString id;
        bool finished = false;
        std::uint8_t progress = 0;
        bool success = false;
        QString message;
    };

    TrackedTx* find_by_id(const QString& id);
    TrackedTx* find_by_serial(std::uint64_t serial);
    bool awaiting_ids() const;
    void keep_early(EarlySignal signal);

    std::vector<TrackedTx> entries_;
    std::deque<EarlySignal> early_;
    std::uint64_t next_serial_ = 1;
    bool push_waiting_ = false;
};

// The tracked transactions, shared by the handlers, the signal listener and the loaders.
using SharedTransactions = std::shared_ptr<Locked<TransactionList>>;

}  // namespace vorel::frontend
