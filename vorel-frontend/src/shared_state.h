#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "libvorel/client.h"
#include "libvorel/settings.h"
#include "vorel-frontend/src/transactions/transaction_list.h"

namespace vorel::frontend {

// A value shared between the window's handlers and the background tasks. The lock is only ever
// held for short synchronous stretches, never across an await.
template <class T>
class Locked {
public:
    Locked() = default;
    explicit Locked(T value) : value_(std::move(value)) {}

    template <class Fn>
    decltype(auto) with(Fn&& fn) {
        std::lock_guard guard(mutex_);
        return std::forward<Fn>(fn)(value_);
    }

private:
    std::mutex mutex_;
    T value_;
};

// The controller's connection to the daemon: absent when start-up could not connect to the
// session bus, until an operation connects anew. The signal listener is started at most once per
// run: at start-up with the daemon running, when the daemon appears on the start-up connection,
// or on the first connection an operation makes.
struct DaemonSession {
    std::optional<VorelDaemonProxy> proxy;
    bool listener_started = false;
};

using SharedProxy = std::shared_ptr<Locked<DaemonSession>>;
using SharedSettings = std::shared_ptr<Locked<Settings>>;
using SharedTransactions = std::shared_ptr<Locked<TransactionList>>;

}  // namespace vorel::frontend
