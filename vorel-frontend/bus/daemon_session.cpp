#include "vorel-frontend/bus/daemon_session.h"

namespace vorel::frontend {

std::optional<VorelDaemonProxy> get_proxy(const SharedProxy& shared_proxy) {
    return shared_proxy->with([](DaemonSession& session) { return session.proxy; });
}

}  // namespace vorel::frontend
