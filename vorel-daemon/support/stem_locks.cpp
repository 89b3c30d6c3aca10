#include "vorel-daemon/support/stem_locks.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace vorel::daemon::providers {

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
        co_await Awaiter{found->second};
    }
    co_return Guard(std::move(self), std::move(stem));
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
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [next] { next.resume(); }, Qt::QueuedConnection);
}

}  // namespace vorel::daemon::providers
