#include "vorel-daemon/cancellation_token.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace vorel::daemon {

namespace {
void post(std::function<void()> callback) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(callback),
                              Qt::QueuedConnection);
}
}  // namespace

CancellationToken::CancellationToken() : state_(std::make_shared<State>()) {}

void CancellationToken::cancel() const {
    if (state_->cancelled)
        return;
    state_->cancelled = true;
    auto callbacks = std::move(state_->callbacks);
    state_->callbacks.clear();
    for (auto& callback : callbacks)
        post(std::move(callback));
}

bool CancellationToken::try_cancel() const {
    if (state_->cancelled)
        return true;
    if (state_->gate && !state_->gate())
        return false;
    cancel();
    return true;
}

void CancellationToken::set_gate(std::function<bool()> gate) const {
    state_->gate = std::move(gate);
}

bool CancellationToken::is_cancelled() const {
    return state_->cancelled;
}

void CancellationToken::on_cancelled(std::function<void()> callback) const {
    if (state_->cancelled) {
        post(std::move(callback));
        return;
    }
    state_->callbacks.push_back(std::move(callback));
}

}  // namespace vorel::daemon
