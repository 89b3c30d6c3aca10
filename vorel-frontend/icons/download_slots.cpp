#include "vorel-frontend/icons/download_slots.h"

#include <qcoro/qcorofuture.h>
#include <QFuture>
#include <QPromise>
#include <algorithm>

namespace vorel::frontend::icons {

struct DownloadSlots::Waiter {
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

void DownloadSlots::set_limit(int limit) {
    std::deque<std::shared_ptr<Waiter>> granted;
    {
        const std::lock_guard lock(mutex_);
        limit_ = std::max(1, limit);
        granted = take_turns();
    }
    for (const auto& waiter : granted)
        waiter->tell(true);
}

int DownloadSlots::limit() const {
    const std::lock_guard lock(mutex_);
    return limit_;
}

int DownloadSlots::running() const {
    const std::lock_guard lock(mutex_);
    return running_;
}

int DownloadSlots::waiting() const {
    const std::lock_guard lock(mutex_);
    return static_cast<int>(queue_.size());
}

std::deque<std::shared_ptr<DownloadSlots::Waiter>> DownloadSlots::take_turns() {
    std::deque<std::shared_ptr<Waiter>> granted;
    while (running_ < limit_ && !queue_.empty()) {
        std::shared_ptr<Waiter> waiter = std::move(queue_.front());
        queue_.pop_front();
        waiter->told = true;
        ++running_;
        granted.push_back(std::move(waiter));
    }
    return granted;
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

QCoro::Task<bool> DownloadSlots::acquire(DownloadScope scope) {
    if (scope.cancelled())
        co_return false;
    {
        const std::lock_guard lock(mutex_);
        if (queue_.empty() && running_ < limit_) {
            ++running_;
            co_return true;
        }
    }
    auto waiter = std::make_shared<Waiter>();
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
            if (queue_.empty() && running_ < limit_) {
                waiter->told = true;
                ++running_;
                now = true;
            } else {
                queue_.push_back(waiter);
            }
        }
    }
    if (now)
        waiter->tell(true);
    const bool granted = co_await turn;
    waiter->cancel_token.reset();
    co_return granted;
}

void DownloadSlots::release() {
    std::deque<std::shared_ptr<Waiter>> granted;
    {
        const std::lock_guard lock(mutex_);
        running_ = std::max(0, running_ - 1);
        granted = take_turns();
    }
    for (const auto& waiter : granted)
        waiter->tell(true);
}

}  // namespace vorel::frontend::icons
