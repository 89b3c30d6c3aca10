// The transaction registry's transitions and the reading of transaction ids.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "vorel-daemon/providers/cancel_handle.h"
#include "vorel-daemon/transaction_id.h"
#include "vorel-daemon/transaction_manager.h"

namespace vorel::daemon {
namespace {

using State = TransactionStatus::State;

TEST(TransactionManagerTest, CreatedTransactionsArePendingAndReadableAtOnce) {
    TransactionManager registry;
    auto [record, token] =
        registry.create(TransactionType::Install, "org.a.App", Provider::Flatpak);
    EXPECT_EQ(record.status.state, State::Pending);
    EXPECT_EQ(record.progress, 0);
    EXPECT_EQ(record.id.size(), 36u);
    EXPECT_EQ(registry.get(record.id), record);
    EXPECT_FALSE(token.is_cancelled());
    EXPECT_FALSE(registry.get("00000000-0000-4000-8000-000000000000"));
}

TEST(TransactionManagerTest, CompletionIsFinalAndLateProgressCannotReopenIt) {
    TransactionManager registry;
    auto [ok, ok_token] = registry.create(TransactionType::Install, "a", Provider::Distrobox);
    auto [bad, bad_token] = registry.create(TransactionType::Remove, "b", Provider::Distrobox);
    registry.update_progress(ok.id, 42);
    EXPECT_EQ(registry.get(ok.id)->status.state, State::Running);
    EXPECT_EQ(registry.get(ok.id)->progress, 42);

    registry.complete(ok.id, true, "ignored");
    registry.complete(bad.id, false, "Provider error: x");
    registry.update_progress(ok.id, 7);
    registry.update_progress(bad.id, 7);
    EXPECT_EQ(registry.get(ok.id)->status, TransactionStatus::success());
    EXPECT_EQ(registry.get(ok.id)->progress, 100);
    EXPECT_EQ(registry.get(bad.id)->status, TransactionStatus::failed("Provider error: x"));
    EXPECT_EQ(registry.get(bad.id)->progress, 100);
    // Completing drops the token without cancelling it; an ended transaction cannot be cancelled.
    EXPECT_FALSE(ok_token.is_cancelled());
    EXPECT_FALSE(registry.cancel(ok.id));
    EXPECT_FALSE(registry.cancel(bad.id));
    EXPECT_EQ(registry.get(bad.id)->status, TransactionStatus::failed("Provider error: x"));
}

TEST(TransactionManagerTest, CancelFailsAnOpenTransactionOnce) {
    TransactionManager registry;
    auto [record, token] = registry.create(TransactionType::Update, "a", Provider::Flatpak);
    EXPECT_TRUE(registry.cancel(record.id));
    EXPECT_TRUE(token.is_cancelled());
    EXPECT_EQ(registry.get(record.id)->status, TransactionStatus::failed("Cancelled"));
    EXPECT_EQ(registry.get(record.id)->progress, 0);
    EXPECT_FALSE(registry.cancel(record.id));
    EXPECT_FALSE(registry.cancel("not-there"));
}

TEST(TransactionManagerTest, CancelAllLeavesEndedTransactionsAlone) {
    TransactionManager registry;
    auto [running, running_token] =
        registry.create(TransactionType::Install, "r", Provider::Flatpak);
    auto [pending, pending_token] =
        registry.create(TransactionType::Install, "p", Provider::Flatpak);
    auto [done, done_token] = registry.create(TransactionType::Install, "d", Provider::Flatpak);
    registry.update_progress(running.id, 30);
    registry.complete(done.id, true, "");
    registry.cancel_all();
    EXPECT_EQ(registry.get(running.id)->status, TransactionStatus::failed("Cancelled"));
    EXPECT_EQ(registry.get(running.id)->progress, 30);
    EXPECT_EQ(registry.get(pending.id)->status, TransactionStatus::failed("Cancelled"));
    EXPECT_TRUE(running_token.is_cancelled());
    EXPECT_TRUE(pending_token.is_cancelled());
    EXPECT_FALSE(done_token.is_cancelled());
    EXPECT_EQ(registry.get(done.id)->status, TransactionStatus::success());
}

// Work that has passed its point of no return refuses a cancel, on its own handle and through the
// registry alike, and stays open to report how it ends; up to that point a cancel wins and the
// work can no longer pass it.
TEST(TransactionManagerTest, WorkPastItsPointOfNoReturnRefusesTheCancel) {
    using providers::CancelHandle;
    TransactionManager registry;
    auto gated = [&](const CancelHandle& work) {
        auto [record, token] = registry.create(TransactionType::Install, "x", Provider::Distrobox);
        token.set_gate([work] { return work.try_cancel(); });
        return std::pair{record, token};
    };

    CancelHandle committed;
    auto [late, late_token] = gated(committed);
    registry.update_progress(late.id, 40);
    ASSERT_TRUE(committed.begin_uncancellable());
    EXPECT_FALSE(registry.cancel(late.id));
    registry.cancel_all();
    EXPECT_FALSE(committed.try_cancel());
    EXPECT_FALSE(committed.is_cancelled());
    EXPECT_FALSE(late_token.is_cancelled());
    EXPECT_EQ(registry.get(late.id)->status.state, State::Running);
    EXPECT_EQ(registry.get(late.id)->progress, 40);
    registry.complete(late.id, true, "");
    EXPECT_EQ(registry.get(late.id)->status, TransactionStatus::success());

    CancelHandle early_work;
    auto [early, early_token] = gated(early_work);
    EXPECT_TRUE(registry.cancel(early.id));
    EXPECT_TRUE(early_work.is_cancelled());
    EXPECT_TRUE(early_token.is_cancelled());
    EXPECT_EQ(registry.get(early.id)->status, TransactionStatus::failed("Cancelled"));
    EXPECT_FALSE(early_work.begin_uncancellable());

    // A plain cancel of the handle counts as well.
    CancelHandle stopped;
    stopped.cancel();
    EXPECT_FALSE(stopped.begin_uncancellable());
}

TEST(TransactionIdTest, EveryStandardFormReadsAsTheCanonicalText) {
    const std::string canonical = "0f8fad5b-d9cb-469f-a165-70867728950e";
    for (const char* form :
         {"0f8fad5b-d9cb-469f-a165-70867728950e", "0F8FAD5B-D9CB-469F-A165-70867728950E",
          "0f8fad5bd9cb469fa16570867728950e", "{0f8fad5b-d9cb-469f-a165-70867728950e}",
          "urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e"}) {
        EXPECT_EQ(parse_transaction_id(form), canonical) << form;
    }
    for (const char* bad :
         {"", "not-a-uuid", "0f8fad5b-d9cb-469f-a165-70867728950",
          "0f8fad5b-d9cb-469f-a165-70867728950ez", "0f8fad5bxd9cb-469f-a165-70867728950e",
          "{0f8fad5b-d9cb-469f-a165-70867728950e", "0f8fad5b-d9cb-469f-a165-70867728950g",
          " 0f8fad5b-d9cb-469f-a165-70867728950e"}) {
        EXPECT_FALSE(parse_transaction_id(bad)) << bad;
    }
}

}  // namespace
}  // namespace vorel::daemon
