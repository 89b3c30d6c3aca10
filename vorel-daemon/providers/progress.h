#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace vorel::daemon::providers {

namespace detail {
struct ProgressState;
}

// The sending end of a progress channel: percentages 0..100. Copyable, safe to use from any
// thread. Values are delivered on the receiver's thread in the order sent; a value sent after the
// receiver is gone is dropped silently. When the last sender is destroyed the channel closes.
class ProgressSender {
public:
    ProgressSender() = default;  // a sender connected to nothing: every send is dropped
    void send(std::uint8_t percent) const;

private:
    friend class ProgressReceiver;
    struct Handle;
    explicit ProgressSender(std::shared_ptr<Handle> handle) : handle_(std::move(handle)) {}
    std::shared_ptr<Handle> handle_;
};

// The receiving end; lives on the thread of `context` (the main thread in the daemon).
// `on_value` runs for each value, `on_closed` once after the last value, when every sender is gone.
class ProgressReceiver {
public:
    ProgressReceiver(QObject* context, std::function<void(std::uint8_t)> on_value,
                     std::function<void()> on_closed);
    ~ProgressReceiver();  // later sends are dropped
    ProgressReceiver(const ProgressReceiver&) = delete;
    ProgressReceiver& operator=(const ProgressReceiver&) = delete;

    // The one sender; copy it to have several. Call once.
    ProgressSender sender();

private:
    std::shared_ptr<detail::ProgressState> state_;
    bool sender_taken_ = false;
};

}  // namespace vorel::daemon::providers
