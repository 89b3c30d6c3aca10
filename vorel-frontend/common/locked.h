#pragma once

#include <mutex>

namespace vorel::frontend {

// A value shared between the window's handlers and the background tasks. The lock is only ever
// held for short synchronous stretches, never across an await.
template <class T>
class Locked {
public:
    Locked() = default;
    explicit Locked(T value) : value_(std::move(value)) {}

    template <class Fn>
    decltype(auto) with(Fn&& fn) {
        std::lock_guard guard(mutex_);
        return std::forward<Fn>(fn)(value_);
    }

private:
    std::mutex mutex_;
    T value_;
};

}  // namespace vorel::frontend
