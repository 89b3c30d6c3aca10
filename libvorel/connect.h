#pragma once

#include <qcoro/qcorotask.h>

#include "libvorel/bus_result.h"
#include "libvorel/daemon_proxy.h"

namespace vorel {

// Opens a new connection to the user's session bus (one per call, never shared with another
// call) and builds the daemon's proxy on it. Does not contact the daemon: it succeeds whenever the
// session bus accepts the connection, and fails with the bus library's error otherwise. Has no
// time limit of its own; the connection is made off the calling thread.
QCoro::Task<BusResult<VorelDaemonProxy>> connect();

}  // namespace vorel
