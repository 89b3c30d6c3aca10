#include "vorel-daemon/providers/progress.h"

#include <QMetaObject>

namespace vorel::daemon::providers {

namespace detail {
struct ProgressState {
    std::mutex mutex;
    bool receiver_alive = true;
    QPointer<QObject> context;
    std::function<void(std::uint8_t)> on_value;
    std::function<void()> on_closed;
};
}  // namespace detail

// Shared by all copies of one sender; its destruction closes the channel.
struct ProgressSender::Handle {
    std::shared_ptr<detail::ProgressState> state;
    ~Handle() {
        std::lock_guard lock(state->mutex);
        if (!state->receiver_alive || !state->context) return;
        auto s = state;
        // Queued after every value already posted, so the receiver sees "closed" last.
        QMetaObject::invokeMethod(
            state->context.data(),
            [s] {
                std::function<void()> done;
                {
                    std::lock_guard inner(s->mutex);
                    if (!s->receiver_alive) return;
                    done = s->on_closed;
                }
                if (done) done();
            },
            Qt::QueuedConnection);
    }
};

void ProgressSender::send(std::uint8_t percent) const {
    if (!handle_) return;
    auto s = handle_->state;
    std::lock_guard lock(s->mutex);
    if (!s->receiver_alive || !s->context) return;
    QMetaObject::invokeMethod(
        s->context.data(),
        [s, percent] {
            std::function<void(std::uint8_t)> sink;
            {
                std::lock_guard inner(s->mutex);
                if (!s->receiver_alive) return;
                sink = s->on_value;
            }
            if (sink) sink(percent);
        },
        Qt::QueuedConnection);
}

ProgressReceiver::ProgressReceiver(QObject* context, std::function<void(std::uint8_t)> on_value,
                                   std::function<void()> on_closed)
    : state_(std::make_shared<detail::ProgressState>()) {
    state_->context = context;
    state_->on_value = std::move(on_value);
    state_->on_closed = std::move(on_closed);
}

ProgressReceiver::~ProgressReceiver() {
    std::lock_guard lock(state_->mutex);
    state_->receiver_alive = false;
    state_->on_value = nullptr;
    state_->on_closed = nullptr;
}

ProgressSender ProgressReceiver::sender() {
    sender_taken_ = true;
    auto handle = std::make_shared<ProgressSender::Handle>();
    handle->state = state_;
    return ProgressSender(std::move(handle));
}

}  // namespace vorel::daemon::providers
