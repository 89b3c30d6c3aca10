#include "vorel-daemon/transaction_manager.h"

namespace vorel::daemon {

bool TransactionManager::is_open(const Transaction& t) {
    return t.status.state == TransactionStatus::State::Pending ||
           t.status.state == TransactionStatus::State::Running;
}

std::pair<Transaction, CancellationToken> TransactionManager::create(TransactionType type,
                                                                     std::string package_id,
                                                                     Provider provider) {
    Transaction record = Transaction::create(type, std::move(package_id), provider);
    CancellationToken token;
    transactions_[record.id] = record;
    cancel_tokens_.insert_or_assign(record.id, token);
    return {std::move(record), token};
}

void TransactionManager::update_progress(const std::string& id, std::uint8_t progress) {
    auto it = transactions_.find(id);
    if (it == transactions_.end() || !is_open(it->second))
        return;
    it->second.progress = progress;
    it->second.status = TransactionStatus::running();
}

void TransactionManager::complete(const std::string& id, bool success, std::string message) {
    auto it = transactions_.find(id);
    if (it != transactions_.end()) {
        it->second.progress = 100;
        it->second.status =
            success ? TransactionStatus::success() : TransactionStatus::failed(std::move(message));
    }
    cancel_tokens_.erase(id);
}

bool TransactionManager::cancel(const std::string& id) {
    auto it = transactions_.find(id);
    if (it == transactions_.end() || !is_open(it->second))
        return false;
    return cancel_open(id, it->second);
}

void TransactionManager::cancel_all() {
    for (auto& [id, record] : transactions_) {
        if (is_open(record))
            cancel_open(id, record);
    }
}

bool TransactionManager::cancel_open(const std::string& id, Transaction& record) {
    if (auto token = cancel_tokens_.find(id); token != cancel_tokens_.end()) {
        // Work past its point of no return refuses: it goes on, and its end is its outcome.
        const CancellationToken held = token->second;
        if (!held.try_cancel())
            return false;
    }
    record.status = TransactionStatus::failed("Cancelled");
    cancel_tokens_.erase(id);
    return true;
}

std::optional<Transaction> TransactionManager::get(const std::string& id) const {
    auto it = transactions_.find(id);
    if (it == transactions_.end())
        return std::nullopt;
    return it->second;
}

}  // namespace vorel::daemon
