#pragma once

#include <memory>

typedef struct _GCancellable GCancellable;

namespace vorel::daemon::providers {

// Stops blocking work that is already running: a GCancellable shared by every copy. cancel() may
// be called from any thread; libflatpak checks the cancellable during pulls and deploys and gives
// up with a cancelled error, leaving nothing half-installed behind.
class CancelHandle {
public:
    CancelHandle();  // a fresh handle, not cancelled

    void cancel() const;
    bool is_cancelled() const;
    // For libflatpak calls; owned by the handle.
    GCancellable* get() const { return cancellable_.get(); }

private:
    std::shared_ptr<GCancellable> cancellable_;
};

}  // namespace vorel::daemon::providers
