/*
 * Keeps the operations of this run in request order and moves each through pending, running and an
 * end state as the daemon answers and signals. begin hands out a serial that the daemon-call task
 * later passes to assign_id, fail or take_kept_cancel, while the signal listener reaches entries
 * by transaction id; signals that come before the id are held in early_ and replayed by assign_id.
 * The window reads copies through snapshot, and schedule_push with take_push_snapshot coalesces
 * its refreshes.
 */
#include "vorel-frontend/transactions/transaction_list.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorel::frontend {

int progress_percent(float progress) {
    const float percent = progress * 100.0F;
    // Checked first because NaN fails every comparison below and converting it to int is
    // undefined.
    if (std::isnan(percent))
        return 0;
    // A float beyond int's range would also make the conversion undefined; for example progress
    // 3e7 gives percent 3e9, which returns INT_MAX.
    if (percent >= static_cast<float>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (percent <= static_cast<float>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    // Truncates toward zero: 0.427 gives 42.7 and then 42.
    return static_cast<int>(percent);
}

QString summary_text(const std::vector<TrackedTx>& running, const std::vector<TrackedTx>& pending) {
    if (!running.empty()) {
        const TrackedTx& first = running.front();
        QString verb;
        // Only the first running entry is named; a flatpakref install reads as installing, and
        // every kind other than install, flatpakref and remove reads as updating.
        if (first.kind == QLatin1String("install") || first.kind == QLatin1String("flatpakref"))
            verb = QStringLiteral("Installing");
        else if (first.kind == QLatin1String("remove"))
            verb = QStringLiteral("Removing");
        else
            verb = QStringLiteral("Updating");
        return QStringLiteral("%1 %2 (%3%)")
            .arg(verb, first.name)
            .arg(progress_percent(first.progress));
    }
    // Two pending entries give "2 operation(s) queued".
    if (!pending.empty())
        return QStringLiteral("%1 operation(s) queued").arg(pending.size());
    return {};
}

std::optional<std::uint64_t> TransactionList::begin(const QString& package_id, const QString& name,
                                                    const QString& kind, bool installed_after,
                                                    bool from_detail) {
    // A duplicate consumes no serial.
    if (has_ongoing(package_id))
        return std::nullopt;
    TrackedTx entry;
    entry.package_id = package_id;
    entry.name = name;
    entry.kind = kind;
    entry.installed_after = installed_after;
    entry.from_detail = from_detail;
    // Serials start at 1 and only grow, so one never names two entries in a run, even after
    // clear_finished.
    entry.serial = next_serial_++;
    entries_.push_back(std::move(entry));
    return entries_.back().serial;
}

bool TransactionList::has_ongoing(const QString& package_id) const {
    for (const TrackedTx& entry : entries_) {
        if (entry.package_id == package_id && is_ongoing(entry.state))
            return true;
    }
    return false;
}

TrackedTx* TransactionList::find_by_id(const QString& id) {
    // An entry without an id has no daemon transaction yet; no signal can be meant for it.
    if (id.isEmpty())
        return nullptr;
    for (TrackedTx& entry : entries_) {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

TrackedTx* TransactionList::find_by_serial(std::uint64_t serial) {
    for (TrackedTx& entry : entries_) {
        if (entry.serial == serial)
            return &entry;
    }
    return nullptr;
}

bool TransactionList::awaiting_ids() const {
    for (const TrackedTx& entry : entries_) {
        // An entry that ended before its id came no longer counts, so early signals stop being
        // kept on its account.
        if (entry.state == TrackedState::Pending && entry.id.isEmpty())
            return true;
    }
    return false;
}

void TransactionList::keep_early(EarlySignal signal) {
    // Signals of other clients' transactions also end up here; they are only kept while one of
    // ours is waiting for its id, and never more than a bounded number of them.
    if (!awaiting_ids() || signal.id.isEmpty())
        return;
    // At 256 kept signals the oldest is dropped to make room for the newest.
    if (early_.size() >= kMaxEarlySignals)
        early_.pop_front();
    early_.push_back(std::move(signal));
}

std::vector<FinishInfo> TransactionList::assign_id(std::uint64_t serial, const QString& id) {
    std::vector<FinishInfo> finishes;
    TrackedTx* entry = find_by_serial(serial);
    if (entry) {
        entry->id = id;
        // An entry the daemon's loss has ended stays ended: nothing would ever report on it.
        if (entry->state == TrackedState::Pending)
            entry->state = TrackedState::Running;
        // Signals for this id are moved out before they are applied, in their arrival order; the
        // entry now has the id, so applying them finds it and none is kept again.
        std::deque<EarlySignal> rest;
        std::vector<EarlySignal> mine;
        for (EarlySignal& signal : early_) {
            if (signal.id == id)
                mine.push_back(std::move(signal));
            else
                rest.push_back(std::move(signal));
        }
        early_ = std::move(rest);
        for (const EarlySignal& signal : mine) {
            if (signal.finished) {
                if (auto info = apply_finished(id, signal.success, signal.message))
                    finishes.push_back(std::move(*info));
            } else {
                apply_progress(id, signal.progress);
            }
        }
    }
    // Runs even when the serial matched nothing: once no entry waits for an id, the kept signals
    // can belong to no entry of ours.
    if (!awaiting_ids())
        early_.clear();
    return finishes;
}

void TransactionList::fail(std::uint64_t serial, const QString& error) {
    // The daemon's loss may have ended the entry first; its message says more than this one.
    if (TrackedTx* entry = find_by_serial(serial); entry && is_ongoing(entry->state)) {
        entry->state = TrackedState::Failed;
        entry->error = error;
    }
    if (!awaiting_ids())
        early_.clear();
}

void TransactionList::fail_ongoing(const QString& error) {
    for (TrackedTx& entry : entries_) {
        if (!is_ongoing(entry.state))
            continue;
        entry.state = TrackedState::Failed;
        entry.error = error;
    }
    // Unconditional: every entry that could have been waiting for an id has just ended.
    early_.clear();
}

void TransactionList::set_icon(const QString& id, WindowImage icon) {
    if (TrackedTx* entry = find_by_id(id))
        entry->icon = std::move(icon);
}

bool TransactionList::apply_progress(const QString& id, std::uint8_t progress) {
    TrackedTx* entry = find_by_id(id);
    if (!entry) {
        keep_early({id, false, progress, false, {}});
        return false;
    }
    // The signal carries a whole byte; a daemon that sends more than 100 still means "done".
    entry->progress = static_cast<float>(std::min<std::uint8_t>(progress, 100)) / 100.0F;
    return true;
}

std::optional<FinishInfo> TransactionList::apply_finished(const QString& id, bool success,
                                                          const QString& message) {
    TrackedTx* entry = find_by_id(id);
    if (!entry) {
        keep_early({id, true, 0, success, message});
        return std::nullopt;
    }
    if (success) {
        entry->state = TrackedState::Completed;
        // A success forces a full bar even when the last progress signal said less.
        entry->progress = 1.0F;
    } else {
        entry->state = TrackedState::Failed;
        entry->error = message;
    }
    // The finish record is built from the entry's stored request data, not from the signal.
    return FinishInfo{entry->kind, entry->package_id,      entry->name,
                      success,     entry->installed_after, entry->from_detail};
}

bool TransactionList::mark_cancelled(const QString& id) {
    TrackedTx* entry = find_by_id(id);
    if (!entry)
        return false;
    entry->state = TrackedState::Failed;
    entry->error = QStringLiteral("Cancelled");
    return true;
}

std::optional<QString> TransactionList::request_cancel(std::uint64_t serial) {
    TrackedTx* entry = find_by_serial(serial);
    if (!entry || !is_ongoing(entry->state))
        return std::nullopt;
    // Once the id is known the caller sends the cancel itself and nothing is kept.
    if (!entry->id.isEmpty())
        return entry->id;
    entry->cancel_wanted = true;
    return std::nullopt;
}

bool TransactionList::take_kept_cancel(std::uint64_t serial) {
    TrackedTx* entry = find_by_serial(serial);
    if (!entry || !entry->cancel_wanted)
        return false;
    entry->cancel_wanted = false;
    // The flag is cleared even when the entry has ended meanwhile; the cancel is then not sent.
    return is_ongoing(entry->state);
}

bool TransactionList::schedule_push() {
    if (push_waiting_)
        return false;
    push_waiting_ = true;
    return true;
}

TransactionSnapshot TransactionList::take_push_snapshot() {
    push_waiting_ = false;
    return snapshot();
}

void TransactionList::drop_push() {
    push_waiting_ = false;
}

void TransactionList::clear_finished() {
    // std::erase_if keeps the relative order of the remaining pending and running entries.
    std::erase_if(entries_, [](const TrackedTx& entry) { return !is_ongoing(entry.state); });
}

TransactionSnapshot TransactionList::snapshot() const {
    TransactionSnapshot snap;
    // Entries are copied in list order into their section, so each section keeps request order.
    for (const TrackedTx& entry : entries_) {
        switch (entry.state) {
            case TrackedState::Running:
                snap.running.push_back(entry);
                break;
            case TrackedState::Pending:
                snap.pending.push_back(entry);
                break;
            case TrackedState::Completed:
            case TrackedState::Failed:
                snap.finished.push_back(entry);
                break;
        }
    }
    snap.summary = summary_text(snap.running, snap.pending);
    // Running plus pending: with one of each it is 2.
    snap.unfinished_count = static_cast<int>(snap.running.size() + snap.pending.size());
    return snap;
}

}  // namespace vorel::frontend
