#pragma once

#include <qcoro/qcorotask.h>
#include <deque>
#include <memory>
#include <mutex>

#include "vorel-frontend/common/download_scope.h"

namespace vorel::frontend::icons {

// How many image downloads of the whole window run at one time; the others wait their turn in
// the order they asked. However many pages are opened and however many pictures the daemon lists
// for one of them, the window never holds more connections than this for its pictures. Any
// thread; a waiting coroutine resumes on its own thread.
class DownloadSlots {
public:
    static constexpr int kDefaultLimit = 6;

    // The window's one queue.
    static DownloadSlots& shared();

    DownloadSlots() = default;
    DownloadSlots(const DownloadSlots&) = delete;
    DownloadSlots& operator=(const DownloadSlots&) = delete;

    // At least 1; waiting downloads start at once when it grows.
    void set_limit(int limit);
    int limit() const;
    int running() const;
    int waiting() const;

    // Waits for a free place and takes it: true. False, without a place, when `scope` is
    // cancelled before one comes free. Whoever got true calls release() once.
    QCoro::Task<bool> acquire(DownloadScope scope);
    void release();

private:
    struct Waiter;
    // Hands free places to the first waiters; returns them to be told outside the lock.
    std::deque<std::shared_ptr<Waiter>> take_turns();
    void withdraw(const std::shared_ptr<Waiter>& waiter);

    mutable std::mutex mutex_;
    int limit_ = kDefaultLimit;
    int running_ = 0;
    std::deque<std::shared_ptr<Waiter>> queue_;
};

}  // namespace vorel::frontend::icons
