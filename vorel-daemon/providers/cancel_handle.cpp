#include "vorel-daemon/providers/cancel_handle.h"

#include "vorel-daemon/providers/flatpak_headers.h"

namespace vorel::daemon::providers {

CancelHandle::CancelHandle()
    : cancellable_(g_cancellable_new(), [](GCancellable* c) { g_object_unref(c); }) {}

void CancelHandle::cancel() const {
    g_cancellable_cancel(cancellable_.get());
}

bool CancelHandle::is_cancelled() const {
    return g_cancellable_is_cancelled(cancellable_.get());
}

}  // namespace vorel::daemon::providers
