#pragma once

#include <functional>
#include <memory>

#include "libvorel/http_fetch.h"

namespace vorel::frontend {

// The downloads one page asked for, stopped together when that page goes: a running one is
// aborted, a queued one never starts, and none of them shows anything afterwards. Copies share
// one scope; a scope that nobody cancels lives as long as its downloads.
//
// Threads: the downloads run on the main thread's event loop, and a stop aborts one there, so
// `cancel` and `on_cancel` (which stops at once on a cancelled scope) are called on the main
// thread only. `cancelled` and releasing a token may be done on any thread.
class DownloadScope {
public:
    DownloadScope();

    // Main thread only: runs the stops of the downloads in the scope.
    void cancel() const;
    bool cancelled() const;

    // Runs `stop` once when the scope is cancelled, at once when it already is, unless the
    // returned token has been released by then. Main thread only.
    std::shared_ptr<void> on_cancel(std::function<void()> stop) const;

    // The same, in the form a fetch takes (http::FetchOptions::cancel).
    http::CancelHook hook() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace vorel::frontend
