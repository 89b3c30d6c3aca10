#include "vorel-daemon/support/stem_locks.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>

#include "vorel-daemon/support/cancel_watch.h"

namespace vorel::daemon::providers {

namespace {

void resume_soon(std::coroutine_handle<> handle) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
}

}  // namespace

StemLocks::Guard& StemLocks::Guard::operator=(Guard&& other) noexcept {
    if (this != &other) {
        release();
        owner_ = std::move(other.owner_);
        stem_ = std::move(other.stem_);
    }
    return *this;
}

void StemLocks::Guard::release() {
    if (owner_) {
        auto owner = std::move(owner_);
        owner_.reset();
        owner->release(stem_);
    }
}

QCoro::Task<StemLocks::Guard> StemLocks::lock(std::string stem) {
    auto self = shared_from_this();
    auto found = entries_.find(stem);
    if (found == entries_.end()) {
        entries_.emplace(stem, Entry{});
    } else {
        // Ownership is handed over by release(): the entry stays while anyone waits.
        Awaiter in_line{found->second, std::make_shared<Waiter>()};
        co_await in_line;
    }
    co_return Guard(std::move(self), std::move(stem));
}

QCoro::Task<std::optional<StemLocks::Guard>> StemLocks::lock(std::string stem,
                                                             CancelHandle cancel) {
    auto self = shared_from_this();
    if (cancel.is_cancelled())
        co_return std::nullopt;
    auto found = entries_.find(stem);
    if (found == entries_.end()) {
        entries_.emplace(stem, Entry{});
        co_return Guard(std::move(self), std::move(stem));
    }
    auto waiter = std::make_shared<Waiter>();
    const CancelWatch watch(cancel, [self, stem, waiter] { self->leave(stem, waiter); });
    Awaiter in_line{found->second, waiter};
    co_await in_line;
    if (waiter->left)
        co_return std::nullopt;
    co_return Guard(std::move(self), std::move(stem));
}

void StemLocks::leave(const std::string& stem, const std::shared_ptr<Waiter>& waiter) {
    auto found = entries_.find(stem);
    if (found == entries_.end())
        return;
    auto& waiters = found->second.waiters;
    const auto at = std::find(waiters.begin(), waiters.end(), waiter);
    // Not in line any more: the stem has been handed to it already.
    if (at == waiters.end())
        return;
    waiters.erase(at);
    waiter->left = true;
    resume_soon(waiter->handle);
}

void StemLocks::release(const std::string& stem) {
    auto found = entries_.find(stem);
    if (found == entries_.end())
        return;
    if (found->second.waiters.empty()) {
        entries_.erase(found);
        return;
    }
    const auto next = found->second.waiters.front();
    found->second.waiters.pop_front();
    resume_soon(next->handle);
}

}  // namespace vorel::daemon::providers
