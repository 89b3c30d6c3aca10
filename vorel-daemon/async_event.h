#pragma once

#include <coroutine>
#include <vector>

namespace vorel::daemon {

// A one-shot event that coroutines on the main thread can await. Waiters are resumed from the
// event loop, never from inside set(), so whoever sets the event finishes its own step first.
class AsyncEvent {
public:
    AsyncEvent() = default;
    AsyncEvent(const AsyncEvent&) = delete;
    AsyncEvent& operator=(const AsyncEvent&) = delete;

    void set();
    bool is_set() const { return set_; }

    struct Awaiter {
        AsyncEvent& event;
        bool await_ready() const noexcept { return event.set_; }
        void await_suspend(std::coroutine_handle<> handle) { event.waiters_.push_back(handle); }
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() { return Awaiter{*this}; }

private:
    bool set_ = false;
    std::vector<std::coroutine_handle<>> waiters_;
};

}  // namespace vorel::daemon
