#pragma once

#include <QCoroTask>
#include <coroutine>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "vorel-daemon/providers/cancel_handle.h"

namespace vorel::daemon::providers {

// One lock per key, so that work on one thing never interleaves while different things proceed
// side by side: the AppImage source keys it by stem (integration, clean-up and later edits of
// one stem's files), the native source by container (its package manager runs one at a time).
// Main thread only; waiters are served in arrival order and resumed from the event loop.
class StemLocks : public std::enable_shared_from_this<StemLocks> {
public:
    class Guard {
    public:
        Guard() = default;
        Guard(std::shared_ptr<StemLocks> owner, std::string stem)
            : owner_(std::move(owner)), stem_(std::move(stem)) {}
        Guard(Guard&& other) noexcept
            : owner_(std::move(other.owner_)), stem_(std::move(other.stem_)) {}
        Guard& operator=(Guard&& other) noexcept;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() { release(); }

    private:
        void release();
        std::shared_ptr<StemLocks> owner_;
        std::string stem_;
    };

    // Waits until the stem is free and takes it; the guard frees it when destroyed.
    QCoro::Task<Guard> lock(std::string stem);
    // The same, for work that may be called off while it waits: once `cancel` is cancelled the
    // waiter leaves the line and answers none at once, so what it guards never runs.
    QCoro::Task<std::optional<Guard>> lock(std::string stem, CancelHandle cancel);
    // Whether some task holds the stem now.
    bool is_locked(const std::string& stem) const { return entries_.contains(stem); }

private:
    struct Waiter {
        std::coroutine_handle<> handle;
        bool left = false;  // gave up its place instead of getting the stem
    };
    struct Entry {
        std::deque<std::shared_ptr<Waiter>> waiters;
    };
    struct Awaiter {
        Entry& entry;
        std::shared_ptr<Waiter> waiter;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) {
            waiter->handle = h;
            entry.waiters.push_back(waiter);
        }
        void await_resume() const noexcept {}
    };
    void release(const std::string& stem);
    void leave(const std::string& stem, const std::shared_ptr<Waiter>& waiter);

    std::map<std::string, Entry> entries_;  // present while held
};

}  // namespace vorel::daemon::providers
