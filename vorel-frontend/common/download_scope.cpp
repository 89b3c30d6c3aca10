#include "vorel-frontend/common/download_scope.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

namespace vorel::frontend {

struct DownloadScope::State {
    std::mutex mutex;
    bool cancelled = false;
    std::uint64_t next = 0;
    std::map<std::uint64_t, std::function<void()>> stops;
};

DownloadScope::DownloadScope() : state_(std::make_shared<State>()) {}

void DownloadScope::cancel() const {
    std::map<std::uint64_t, std::function<void()>> stops;
    {
        const std::lock_guard lock(state_->mutex);
        if (state_->cancelled)
            return;
        state_->cancelled = true;
        stops.swap(state_->stops);
    }
    // Outside the lock: a stop may end its download at once, which releases its token here.
    for (auto& [id, stop] : stops)
        stop();
}

bool DownloadScope::cancelled() const {
    const std::lock_guard lock(state_->mutex);
    return state_->cancelled;
}

std::shared_ptr<void> DownloadScope::on_cancel(std::function<void()> stop) const {
    std::uint64_t id = 0;
    {
        const std::lock_guard lock(state_->mutex);
        if (!state_->cancelled) {
            id = ++state_->next;
            state_->stops.emplace(id, std::move(stop));
        }
    }
    if (id == 0) {
        stop();
        return std::make_shared<int>(0);
    }
    std::weak_ptr<State> weak = state_;
    return std::shared_ptr<void>(static_cast<void*>(nullptr), [weak, id](void*) {
        if (const auto state = weak.lock()) {
            const std::lock_guard lock(state->mutex);
            state->stops.erase(id);
        }
    });
}

http::CancelHook DownloadScope::hook() const {
    return
        [scope = *this](std::function<void()> abort) { return scope.on_cancel(std::move(abort)); };
}

}  // namespace vorel::frontend
