#include "vorel-daemon/support/cancel_watch.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "vorel-daemon/support/flatpak_headers.h"

namespace vorel::daemon::providers {

struct CancelWatch::State {
    std::function<void()> callback;
    bool alive = true;
};

namespace {

void on_cancelled(GCancellable*, gpointer data) {
    std::shared_ptr<CancelWatch::State> state =
        *static_cast<std::shared_ptr<CancelWatch::State>*>(data);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [state] {
            if (state->alive)
                state->callback();
        },
        Qt::QueuedConnection);
}

}  // namespace

CancelWatch::CancelWatch(const CancelHandle& handle, std::function<void()> callback)
    : handle_(handle),
      state_(std::make_unique<std::shared_ptr<State>>(
          std::make_shared<State>(State{std::move(callback), true}))) {
    connection_ =
        g_cancellable_connect(handle_.get(), G_CALLBACK(on_cancelled), state_.get(), nullptr);
}

CancelWatch::~CancelWatch() {
    (*state_)->alive = false;
    if (connection_ != 0)
        g_cancellable_disconnect(handle_.get(), connection_);
}

http::CancelHook cancel_hook(CancelHandle handle) {
    return [handle](std::function<void()> abort) -> std::shared_ptr<void> {
        return std::make_shared<CancelWatch>(handle, std::move(abort));
    };
}

}  // namespace vorel::daemon::providers
