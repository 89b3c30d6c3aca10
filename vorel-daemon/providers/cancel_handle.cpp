#include "vorel-daemon/providers/cancel_handle.h"

#include "vorel-daemon/support/flatpak_headers.h"

namespace vorel::daemon::providers {

CancelHandle::CancelHandle()
    : cancellable_(g_cancellable_new(), [](GCancellable* c) { g_object_unref(c); }),
      commitment_(std::make_shared<Commitment>()) {}

void CancelHandle::cancel() const {
    {
        std::lock_guard lock(commitment_->mutex);
        commitment_->cancel_requested = true;
    }
    g_cancellable_cancel(cancellable_.get());
}

bool CancelHandle::is_cancelled() const {
    return g_cancellable_is_cancelled(cancellable_.get());
}

bool CancelHandle::try_cancel() const {
    {
        // Marked under the lock, so that begin_uncancellable() sees it; the subscribers run
        // outside it, free to use the handle.
        std::lock_guard lock(commitment_->mutex);
        if (commitment_->uncancellable)
            return false;
        commitment_->cancel_requested = true;
    }
    g_cancellable_cancel(cancellable_.get());
    return true;
}

bool CancelHandle::begin_uncancellable() const {
    std::lock_guard lock(commitment_->mutex);
    if (commitment_->cancel_requested || g_cancellable_is_cancelled(cancellable_.get()))
        return false;
    commitment_->uncancellable = true;
    return true;
}

namespace {

void run_subscribed(GCancellable*, gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
}

}  // namespace

CancelHandle::Subscription CancelHandle::on_cancelled(std::function<void()> fn) const {
    Subscription subscription;
    subscription.cancellable_ = cancellable_;
    subscription.fn_ = std::make_unique<std::function<void()>>(std::move(fn));
    // The function lives in the subscription, which disconnects before it goes.
    subscription.handler_id_ = g_cancellable_connect(cancellable_.get(), G_CALLBACK(run_subscribed),
                                                     subscription.fn_.get(), nullptr);
    return subscription;
}

CancelHandle::Subscription::~Subscription() {
    if (cancellable_ && handler_id_ != 0)
        g_cancellable_disconnect(cancellable_.get(), handler_id_);
}

}  // namespace vorel::daemon::providers
