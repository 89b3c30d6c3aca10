#pragma once

#include <functional>
#include <memory>

#include "libvorel/http_fetch.h"
#include "vorel-daemon/providers/cancel_handle.h"

namespace vorel::daemon::providers {

// Runs a callback on the main thread's event loop once a CancelHandle is cancelled (soon after
// construction when it already is), unless the watch is destroyed first. Lets asynchronous work
// stop what it waits on (a download, a child process) instead of only noticing the cancellation
// at its next step. Going through the event loop keeps the callback out of the cancelling call,
// so it may end the very work that owns the watch.
class CancelWatch {
public:
    CancelWatch(const CancelHandle& handle, std::function<void()> callback);
    ~CancelWatch();
    CancelWatch(const CancelWatch&) = delete;
    CancelWatch& operator=(const CancelWatch&) = delete;

    struct State;

private:
    CancelHandle handle_;
    std::unique_ptr<std::shared_ptr<State>> state_;  // handed to GLib as the callback's data
    unsigned long connection_ = 0;
};

// Lets `handle` stop a download (libvorel/http_fetch.h) through a CancelWatch.
http::CancelHook cancel_hook(CancelHandle handle);

}  // namespace vorel::daemon::providers
