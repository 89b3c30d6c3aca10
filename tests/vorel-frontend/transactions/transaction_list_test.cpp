/*
 * Tests how TransactionList tracks package operations. An entry starts pending, becomes running
 * when assign_id gives it an id, and ends completed or failed through apply_finished or fail, with
 * at most one unfinished entry per package. Progress and finish signals that arrive while some
 * entry still waits for its id are held in a bounded buffer and replayed by assign_id. Cancels
 * requested before the id are kept for it, clear_finished keeps unfinished entries in order, and
 * schedule_push allows a single waiting refresh. The free functions summary_text and
 * progress_percent are tested directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "vorel-frontend/transactions/transaction_list.h"

namespace vorel::frontend {
namespace {

TEST(TransactionList, DuplicateRuleAndLifecycle) {
    TransactionList list;
    auto first = list.begin("org.mozilla.firefox", "Firefox", "install", true, false);
    ASSERT_TRUE(first);
    // Any second begin for a package with an unfinished entry is refused, whatever its kind, and
    // the list still holds one entry.
    EXPECT_FALSE(list.begin("org.mozilla.firefox", "Firefox", "remove", false, false));
    EXPECT_TRUE(list.has_ongoing("org.mozilla.firefox"));
    EXPECT_EQ(list.entries().size(), 1u);

    // Receiving an id moves the entry from pending to running. The package still counts as
    // ongoing, so begin stays refused.
    list.assign_id(*first, "tx-1");
    EXPECT_EQ(list.entries()[0].state, TrackedState::Running);
    EXPECT_FALSE(list.begin("org.mozilla.firefox", "Firefox", "install", true, false));

    // A failed finish stores the error text and state Failed, and the package is no longer
    // ongoing.
    auto info = list.apply_finished("tx-1", false, "boom");
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->success);
    EXPECT_EQ(list.entries()[0].state, TrackedState::Failed);
    EXPECT_EQ(list.entries()[0].error, "boom");
    EXPECT_FALSE(list.has_ongoing("org.mozilla.firefox"));

    // A new attempt after a failure is a new entry; the failed one stays until cleared.
    ASSERT_TRUE(list.begin("org.mozilla.firefox", "Firefox", "install", true, false));
    EXPECT_EQ(list.entries().size(), 2u);
}

TEST(TransactionList, SummaryTexts) {
    TransactionList list;
    // An empty list gives an empty summary.
    EXPECT_EQ(list.snapshot().summary, "");
    auto a = list.begin("org.a.A", "Firefox", "install", true, false);
    list.begin("org.b.B", "B", "install", true, false);
    list.begin("org.c.C", "C", "remove", false, false);
    // With nothing running, the summary counts queued entries: three begins give 3.
    EXPECT_EQ(list.snapshot().summary, "3 operation(s) queued");
    list.assign_id(*a, "ta");
    // Progress arrives as a percentage and is stored as a fraction, so 42 becomes 0.42. A running
    // entry's text replaces the queue count, while unfinished_count still adds running and
    // pending: 1 + 2 = 3.
    list.apply_progress("ta", 42);
    TransactionSnapshot snap = list.snapshot();
    EXPECT_EQ(snap.summary, "Installing Firefox (42%)");
    EXPECT_EQ(snap.unfinished_count, 3);
    EXPECT_EQ(snap.running.size(), 1u);
    EXPECT_EQ(snap.pending.size(), 2u);
    // Progress can go down; 37 simply replaces 42.
    list.apply_progress("ta", 37);
    EXPECT_FLOAT_EQ(list.entries()[0].progress, 0.37F);
    EXPECT_EQ(list.snapshot().summary, "Installing Firefox (37%)");

    // The kind "flatpakref" also reads as Installing, and an unknown kind falls back to Updating.
    const std::vector<std::pair<QString, QString>> verbs = {{"install", "Installing"},
                                                            {"flatpakref", "Installing"},
                                                            {"remove", "Removing"},
                                                            {"update", "Updating"},
                                                            {"weird", "Updating"}};
    for (const auto& [kind, verb] : verbs) {
        TrackedTx tx;
        tx.kind = kind;
        tx.name = "X";
        // A default TrackedTx has progress 0, hence "(0%)".
        EXPECT_EQ(summary_text({tx}, {}), verb + " X (0%)");
    }
}

TEST(TransactionList, ProgressPercentIsSafe) {
    // The fraction is truncated, not rounded, so 0.999 gives 99. Values that are not finite or out
    // of range are clamped before converting, because converting them to int directly would be
    // undefined: NaN gives 0, large or infinite values give the int limits, and -0.005 truncates
    // to 0.
    EXPECT_EQ(progress_percent(0.42F), 42);
    EXPECT_EQ(progress_percent(1.0F), 100);
    EXPECT_EQ(progress_percent(0.999F), 99);
    EXPECT_EQ(progress_percent(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(progress_percent(std::numeric_limits<float>::infinity()),
              std::numeric_limits<int>::max());
    EXPECT_EQ(progress_percent(-std::numeric_limits<float>::infinity()),
              std::numeric_limits<int>::min());
    EXPECT_EQ(progress_percent(1e30F), std::numeric_limits<int>::max());
    EXPECT_EQ(progress_percent(-0.005F), 0);
}

TEST(TransactionList, ClearKeepsOngoingInOrder) {
    TransactionList list;
    auto p = list.begin("p", "P", "install", true, false);
    auto c = list.begin("c", "C", "install", true, false);
    auto r = list.begin("r", "R", "install", true, false);
    auto f = list.begin("f", "F", "install", true, false);
    // After these calls, p is pending, c completed, r running and f failed.
    list.assign_id(*c, "tc");
    list.apply_finished("tc", true, "ok");
    list.assign_id(*r, "tr");
    list.assign_id(*f, "tf");
    list.apply_finished("tf", false, "no");
    // Only the completed and failed entries go; the kept entries stay in their begin order, p and
    // then r.
    list.clear_finished();
    ASSERT_EQ(list.entries().size(), 2u);
    EXPECT_EQ(list.entries()[0].package_id, "p");
    EXPECT_EQ(list.entries()[1].package_id, "r");
    // The waiting entry is still found by its own identity after the list moved.
    list.assign_id(*p, "tp");
    // Giving p its id leaves r's id untouched, so the handle does not hit whatever entry now sits
    // at p's old index.
    EXPECT_EQ(list.entries()[0].id, "tp");
    EXPECT_EQ(list.entries()[1].id, "tr");
}

TEST(TransactionList, FinishedEntriesTakeLaterOutcomes) {
    TransactionList list;
    auto a = list.begin("a", "A", "install", true, false);
    list.assign_id(*a, "ta");
    // Cancelling a running entry succeeds and records "Cancelled" as its error at once.
    EXPECT_TRUE(list.mark_cancelled("ta"));
    EXPECT_EQ(list.entries()[0].error, "Cancelled");
    auto info = list.apply_finished("ta", false, "Cancelled");
    ASSERT_TRUE(info);
    // A finished entry still takes a later finish: failed and then successful ends as Completed
    // with progress 1.0.
    info = list.apply_finished("ta", true, "Removal successful");
    ASSERT_TRUE(info);
    EXPECT_EQ(list.entries()[0].state, TrackedState::Completed);
    EXPECT_FLOAT_EQ(list.entries()[0].progress, 1.0F);
    // Progress after the end changes only the fraction.
    list.apply_progress("ta", 50);
    EXPECT_EQ(list.entries()[0].state, TrackedState::Completed);
    // 50 percent is stored as 0.5 while the state stays Completed.
    EXPECT_FLOAT_EQ(list.entries()[0].progress, 0.5F);
}

TEST(TransactionList, FailedProgressIsKept) {
    TransactionList list;
    auto a = list.begin("a", "A", "install", true, false);
    list.assign_id(*a, "ta");
    list.apply_progress("ta", 30);
    list.apply_finished("ta", false, "disk full");
    // A failure keeps the last progress, 30 percent as 0.3, whereas a success sets 1.0.
    EXPECT_FLOAT_EQ(list.entries()[0].progress, 0.3F);
}

TEST(TransactionList, SignalsBeforeTheReplyAreApplied) {
    TransactionList list;
    // The fifth argument of begin comes back as from_detail in FinishInfo.
    auto a = list.begin("a", "A", "install", true, true);
    // While an entry waits for its id, signals for unknown ids return false but are held for
    // replay.
    EXPECT_FALSE(list.apply_progress("ta", 100));
    EXPECT_FALSE(list.apply_finished("ta", true, "Installation successful"));
    EXPECT_FALSE(list.apply_finished("other-client", true, "x"));
    // assign_id replays only the held signals for its own id, so the other client's finish is not
    // applied. The finish comes back as one FinishInfo, and the entry goes straight to Completed.
    const std::vector<FinishInfo> finishes = list.assign_id(*a, "ta");
    ASSERT_EQ(finishes.size(), 1u);
    EXPECT_TRUE(finishes[0].success);
    EXPECT_EQ(finishes[0].package_id, "a");
    EXPECT_TRUE(finishes[0].from_detail);
    EXPECT_EQ(list.entries()[0].state, TrackedState::Completed);
    EXPECT_FALSE(list.has_ongoing("a"));
}

TEST(TransactionList, StrangersAreNotKeptWhenNobodyWaits) {
    TransactionList list;
    auto a = list.begin("a", "A", "install", true, false);
    list.assign_id(*a, "ta");
    // Nobody waits for an id now: a foreign signal is dropped, not held for later.
    list.apply_finished("tb", true, "x");
    auto b = list.begin("b", "B", "install", true, false);
    // Because that finish was dropped, b's id brings nothing to replay, and b stays Running.
    EXPECT_TRUE(list.assign_id(*b, "tb").empty());
    EXPECT_EQ(list.entries()[1].state, TrackedState::Running);
}

TEST(TransactionList, EarlySignalsAreBounded) {
    TransactionList list;
    auto a = list.begin("a", "A", "install", true, false);
    // This finish for "ta" is held first, while a waits for its id.
    list.apply_finished("ta", true, "ok");
    // kMaxEarlySignals more progress signals for other ids follow, so the held signals exceed the
    // bound by one.
    for (std::size_t i = 0; i < TransactionList::kMaxEarlySignals; ++i)
        list.apply_progress(QString::number(i), 1);
    // The oldest kept signal (ours) has been pushed out by the flood.
    EXPECT_TRUE(list.assign_id(*a, "ta").empty());
    // With its finish gone, a only moves to Running when the id arrives.
    EXPECT_EQ(list.entries()[0].state, TrackedState::Running);
}

TEST(TransactionList, EmptyIdsMatchNothing) {
    TransactionList list;
    list.begin("a", "A", "install", true, false);
    // An empty id matches nothing, even with an entry waiting, and that entry stays Pending.
    EXPECT_FALSE(list.apply_progress("", 50));
    EXPECT_FALSE(list.apply_finished("", true, "x"));
    EXPECT_FALSE(list.mark_cancelled(""));
    EXPECT_EQ(list.entries()[0].state, TrackedState::Pending);
}

TEST(TransactionList, FailBeforeTheReply) {
    TransactionList list;
    auto a = list.begin("a", "A", "install", true, false);
    // fail ends an entry that never got an id. The snapshot lists it as finished, and state_text
    // names its state "failed".
    list.fail(*a, "Failed to connect to daemon");
    EXPECT_EQ(list.entries()[0].state, TrackedState::Failed);
    EXPECT_EQ(list.snapshot().finished.size(), 1u);
    EXPECT_EQ(state_text(list.entries()[0].state), "failed");
}

TEST(TransactionList, CancelOfARowByItsSerial) {
    TransactionList list;
    auto a = list.begin("a", "A", "install", true, false);
    auto b = list.begin("b", "B", "install", true, false);
    // Still waiting for its id: nothing to send, the cancel is kept for the id.
    EXPECT_EQ(list.request_cancel(*a), std::nullopt);
    // A kept cancel belongs to its own row only.
    EXPECT_FALSE(list.take_kept_cancel(*b));
    list.assign_id(*a, "ta");
    // The kept cancel is handed out once when the id arrives, so the caller can send it then.
    EXPECT_TRUE(list.take_kept_cancel(*a));
    EXPECT_FALSE(list.take_kept_cancel(*a));  // told once
    // With its id known, the id is the answer.
    list.assign_id(*b, "tb");
    EXPECT_EQ(list.request_cancel(*b), std::optional<QString>("tb"));
    EXPECT_FALSE(list.take_kept_cancel(*b));
    // Finished, or no such row: nothing.
    list.apply_finished("tb", true, "ok");
    // A completed row has nothing to cancel, and an unknown serial such as 999 gives nothing
    // either.
    EXPECT_EQ(list.request_cancel(*b), std::nullopt);
    EXPECT_EQ(list.request_cancel(999), std::nullopt);
}

TEST(TransactionList, AKeptCancelOfARowThatEndedEarlyIsDropped) {
    // The operation's end overtook the reply: by the time the id arrives there is nothing left
    // to cancel.
    TransactionList list;
    auto a = list.begin("a", "A", "install", true, false);
    list.request_cancel(*a);
    list.apply_finished("ta", true, "ok");
    // The held finish is replayed when the id arrives, so the entry completes and its kept cancel
    // is dropped.
    list.assign_id(*a, "ta");
    EXPECT_EQ(list.entries()[0].state, TrackedState::Completed);
    EXPECT_FALSE(list.take_kept_cancel(*a));
}

TEST(TransactionList, OneWaitingRefreshAtATime) {
    TransactionList list;
    // Only one refresh may wait: the first schedule succeeds and the second is refused.
    EXPECT_TRUE(list.schedule_push());
    EXPECT_FALSE(list.schedule_push());
    list.begin("a", "A", "install", true, false);
    // The refresh reads the list as it is when it runs.
    EXPECT_EQ(list.take_push_snapshot().pending.size(), 1u);
    // Taking the snapshot clears the waiting refresh, so a new one can be scheduled.
    EXPECT_TRUE(list.schedule_push());
    // drop_push also clears it, without taking a snapshot.
    list.drop_push();
    EXPECT_TRUE(list.schedule_push());
}

}  // namespace
}  // namespace vorel::frontend
