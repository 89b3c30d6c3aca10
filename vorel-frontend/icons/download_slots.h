#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "vorel-frontend/common/download_scope.h"

namespace vorel::frontend::icons {

// How many image downloads of the whole window run at one time, to one server and in all; the
// others wait their turn in the order they asked. However many pages are opened and however many
// pictures the daemon lists for one of them, the window never holds more connections than this
// for its pictures, and a slow server holds up only the pictures that come from it. Any thread;
// a waiting coroutine resumes on its own thread.
class DownloadSlots {
public:
    static constexpr int kDefaultPerServer = 4;
    static constexpr int kDefaultInAll = 12;

    // The window's one queue.
    static DownloadSlots& shared();

    DownloadSlots() = default;
    DownloadSlots(const DownloadSlots&) = delete;
    DownloadSlots& operator=(const DownloadSlots&) = delete;

    // Each at least 1; waiting downloads start at once when a limit grows.
    void set_limits(int per_server, int in_all);
    // The most at a time to one server.
    int limit() const;
    int running() const;
    int waiting() const;

    // Waits for a free place for a download from `server` (scheme, host and port) and takes it:
    // true. False, without a place, when `scope` is cancelled before one comes free. Whoever got
    // true calls release() once with the same server.
    QCoro::Task<bool> acquire(QString server, DownloadScope scope);
    void release(const QString& server);

private:
    struct Waiter;
    using Waiters = std::deque<std::shared_ptr<Waiter>>;
    // Under the lock: whether a download from `server` may start now.
    bool has_room(const QString& server) const;
    // Under the lock: counts a place for `server` as taken.
    void take_place(const QString& server);
    // Under the lock: takes a place for `server` when it has room and nobody waits for it.
    bool take_free_place(const QString& server);
    // Under the lock: hands free places to the first waiters that fit; returns them to be told
    // outside the lock.
    Waiters take_turns();
    void withdraw(const std::shared_ptr<Waiter>& waiter);

    mutable std::mutex mutex_;
    int per_server_ = kDefaultPerServer;
    int in_all_ = kDefaultInAll;
    int running_ = 0;
    std::map<QString, int> running_by_server_;
    Waiters queue_;
};

}  // namespace vorel::frontend::icons
