#pragma once

#include <QCoroTask>
#include <coroutine>
#include <deque>
#include <map>
#include <memory>
#include <string>

namespace vorel::daemon::providers {

// One lock per AppImage stem, so that the integration, the clean-up and later edits of one
// stem's files never interleave, while different stems proceed side by side. Main thread only;
// waiters are served in arrival order and resumed from the event loop.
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
    // Whether some task holds the stem now.
    bool is_locked(const std::string& stem) const { return entries_.contains(stem); }

private:
    struct Entry {
        std::deque<std::coroutine_handle<>> waiters;
    };
    struct Awaiter {
        Entry& entry;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) { entry.waiters.push_back(h); }
        void await_resume() const noexcept {}
    };
    void release(const std::string& stem);

    std::map<std::string, Entry> entries_;  // present while held
};

}  // namespace vorel::daemon::providers
