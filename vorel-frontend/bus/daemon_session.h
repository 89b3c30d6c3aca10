#pragma once

#include <memory>
#include <optional>

#include "libvorel/client.h"
#include "vorel-frontend/bus/daemon_presence.h"
#include "vorel-frontend/common/locked.h"

namespace vorel::frontend {

// The controller's connection to the daemon: absent when start-up could not connect to the
// session bus, until an operation connects anew. The signal listener is started at most once per
// run: at start-up with the daemon running, when the daemon appears on the start-up connection,
// or on the first connection an operation makes; the watch on the daemon's name starts with it.
struct DaemonSession {
    std::optional<VorelDaemonProxy> proxy;
    bool listener_started = false;
    std::shared_ptr<DaemonPresence> presence{};
};

using SharedProxy = std::shared_ptr<Locked<DaemonSession>>;

// A snapshot of the current proxy; the lock is held only while copying.
std::optional<VorelDaemonProxy> get_proxy(const SharedProxy& shared_proxy);

}  // namespace vorel::frontend
