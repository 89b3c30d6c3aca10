#include "vorel-frontend/icons/download_slots.h"

#include <qcoro/qcorofuture.h>
#include <QFuture>
#include <QPromise>
#include <algorithm>
#include <utility>

namespace vorel::frontend::icons {

struct DownloadSlots::Waiter {
    QString server;
    QPromise<bool> promise;
    bool told = false;                   // under the queue's lock
    std::shared_ptr<void> cancel_token;  // set before the waiter is queued

    void tell(bool granted) {
        promise.addResult(granted);
        promise.finish();
    }
};

DownloadSlots& DownloadSlots::shared() {
    static DownloadSlots places;
    return places;
}

void DownloadSlots::set_limits(int per_server, int in_all) {
    Waiters granted;
    {
        const std::lock_guard lock(mutex_);
        per_server_ = std::max(1, per_server);
        in_all_ = std::max(1, in_all);
        granted = take_turns();
    }
    for (const auto& waiter : granted)
        waiter->tell(true);
}

int DownloadSlots::limit() const {
    const std::lock_guard lock(mutex_);
    return per_server_;
}

int DownloadSlots::running() const {
    const std::lock_guard lock(mutex_);
    return running_;
}

int DownloadSlots::waiting() const {
    const std::lock_guard lock(mutex_);
    return static_cast<int>(queue_.size());
}

bool DownloadSlots::has_room(const QString& server) const {
    if (running_ >= in_all_)
        return false;
    const auto found = running_by_server_.find(server);
    return found == running_by_server_.end() || found->second < per_server_;
}

DownloadSlots::Waiters DownloadSlots::take_turns() {
    Waiters granted;
    for (auto it = queue_.begin(); it != queue_.end() && running_ < in_all_;) {
        if (!has_room((*it)->server)) {
            ++it;  // its server is busy; a later waiter for another one may go first
            continue;
        }
        (*it)->told = true;
        take_place((*it)->server);
        granted.push_back(std::move(*it));
        it = queue_.erase(it);
    }
    return granted;
}

void DownloadSlots::take_place(const QString& server) {
    ++running_;
    ++running_by_server_[server];
}

bool DownloadSlots::take_free_place(const QString& server) {
    // Turns are kept in order: a place goes at once only when nobody waits for its server.
    const bool queued = std::any_of(queue_.begin(), queue_.end(),
                                    [&server](const auto& w) { return w->server == server; });
    if (queued || !has_room(server))
        return false;
    take_place(server);
    return true;
}

void DownloadSlots::withdraw(const std::shared_ptr<Waiter>& waiter) {
    {
        const std::lock_guard lock(mutex_);
        if (waiter->told)
            return;  // it got its place first; the download ends by its own cancel
        waiter->told = true;
        queue_.erase(std::remove(queue_.begin(), queue_.end(), waiter), queue_.end());
    }
    waiter->tell(false);
}

QCoro::Task<bool> DownloadSlots::acquire(QString server, DownloadScope scope) {
    if (scope.cancelled())
        co_return false;
    {
        const std::lock_guard lock(mutex_);
        if (take_free_place(server))
            co_return true;
    }
    auto waiter = std::make_shared<Waiter>();
    waiter->server = server;
    waiter->promise.start();
    QFuture<bool> turn = waiter->promise.future();
    std::weak_ptr<Waiter> weak = waiter;
    // Registered outside the lock: a scope cancelled already withdraws the waiter at once.
    waiter->cancel_token = scope.on_cancel([this, weak] {
        if (const auto w = weak.lock())
            withdraw(w);
    });
    bool now = false;
    {
        const std::lock_guard lock(mutex_);
        if (!waiter->told) {
            now = take_free_place(server);
            waiter->told = now;
            if (!now)
                queue_.push_back(waiter);
        }
    }
    if (now)
        waiter->tell(true);
    const bool granted = co_await turn;
    waiter->cancel_token.reset();
    co_return granted;
}

void DownloadSlots::release(const QString& server) {
    Waiters granted;
    {
        const std::lock_guard lock(mutex_);
        running_ = std::max(0, running_ - 1);
        const auto found = running_by_server_.find(server);
        if (found != running_by_server_.end() && --found->second <= 0)
            running_by_server_.erase(found);
        granted = take_turns();
    }
    for (const auto& waiter : granted)
        waiter->tell(true);
}

}  // namespace vorel::frontend::icons
