#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "libvorel/types.h"
#include "vorel-daemon/cancellation_token.h"

namespace vorel::daemon {

// Every transaction started since the daemon began, and the cancellation token of each one that
// has not ended. Records are never removed. Owned by the main thread, which every caller runs on,
// so the map edits need no lock. Ids are the 36-character lower-case text form of the UUID.
class TransactionManager {
public:
    TransactionManager() = default;

    // A new Pending record with progress 0, and a copy of its token.
    std::pair<Transaction, CancellationToken> create(TransactionType type, std::string package_id,
                                                     Provider provider);
    // Records a progress value of a transaction that has not ended; an ended record keeps its
    // outcome, so a late value from a progress channel never reopens it.
    void update_progress(const std::string& id, std::uint8_t progress);
    // Ends a transaction with progress 100 (Success, or Failed with the message) and forgets its
    // token without cancelling it.
    void complete(const std::string& id, bool success, std::string message);
    // Fails a pending or running transaction with "Cancelled" and cancels its token; false when
    // the id is unknown, the transaction has ended, or its work has passed its point of no return
    // (the token's gate refuses: see CancellationToken::set_gate), which leaves it untouched.
    bool cancel(const std::string& id);
    // Cancels every pending or running transaction that can still be cancelled.
    void cancel_all();
    std::optional<Transaction> get(const std::string& id) const;

private:
    static bool is_open(const Transaction& t);
    bool cancel_open(const std::string& id, Transaction& record);
    std::unordered_map<std::string, Transaction> transactions_;
    std::unordered_map<std::string, CancellationToken> cancel_tokens_;
};

}  // namespace vorel::daemon
