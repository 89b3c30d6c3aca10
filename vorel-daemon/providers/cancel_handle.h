#pragma once

#include <functional>
#include <memory>
#include <mutex>

typedef struct _GCancellable GCancellable;

namespace vorel::daemon::providers {

// Stops blocking work that is already running: a GCancellable shared by every copy. cancel() may
// be called from any thread; libflatpak checks the cancellable during pulls and deploys and gives
// up with a cancelled error, leaving nothing half-installed behind.
class CancelHandle {
public:
    // Runs a function when the handle is cancelled, for as long as it lives. The function runs on
    // the thread that cancels, or at once when the handle is cancelled already; destroying the
    // subscription waits for a run in progress on another thread.
    class Subscription {
    public:
        Subscription() = default;
        ~Subscription();
        Subscription(Subscription&&) noexcept = default;
        Subscription& operator=(Subscription&&) = delete;
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;

    private:
        friend class CancelHandle;
        std::shared_ptr<GCancellable> cancellable_;
        std::unique_ptr<std::function<void()>> fn_;
        unsigned long handler_id_ = 0;
    };

    CancelHandle();  // a fresh handle, not cancelled

    void cancel() const;
    bool is_cancelled() const;
    // For work with a point of no return (a package manager that must not be stopped halfway):
    // from the moment begin_uncancellable() answers true, try_cancel() refuses. The two exclude
    // each other on every thread, so either the cancel wins and the work never passes the point,
    // or the work passes it and the cancel is refused; never both. cancel() itself always
    // cancels, for callers that stop work which has no such point.
    //
    // Cancels unless the work has passed its point of no return; answers whether it cancelled.
    bool try_cancel() const;
    // Marks the point of no return; false, changing nothing, when the handle is cancelled already.
    [[nodiscard]] bool begin_uncancellable() const;
    [[nodiscard]] Subscription on_cancelled(std::function<void()> fn) const;
    // For libflatpak calls; owned by the handle.
    GCancellable* get() const { return cancellable_.get(); }

private:
    struct Commitment {
        std::mutex mutex;
        bool cancel_requested = false;
        bool uncancellable = false;
    };
    std::shared_ptr<GCancellable> cancellable_;
    std::shared_ptr<Commitment> commitment_;
};

}  // namespace vorel::daemon::providers
