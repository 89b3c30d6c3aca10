#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace vorel::daemon {

// A cancellation flag shared by every copy: cancelling any copy cancels them all; dropping a copy
// never cancels. Main thread only.
class CancellationToken {
public:
    CancellationToken();

    void cancel() const;
    bool is_cancelled() const;
    // Cancels, unless the work's gate refuses (it has passed its point of no return); answers
    // whether the token is cancelled now.
    bool try_cancel() const;
    // The work's say in try_cancel(): called at once, before anything is marked; false refuses.
    void set_gate(std::function<bool()> gate) const;
    // Runs `callback` from the event loop once the token is cancelled (soon, if it already is).
    void on_cancelled(std::function<void()> callback) const;

private:
    struct State {
        bool cancelled = false;
        std::function<bool()> gate;
        std::vector<std::function<void()>> callbacks;
    };
    std::shared_ptr<State> state_;
};

}  // namespace vorel::daemon
