#pragma once

#include "vorel-daemon/logging.h"

namespace vorel::daemon::providers::appimage {

// The AppImage source's log target.
inline std::shared_ptr<spdlog::logger> log() {
    return logger("vorel_daemon::providers::appimage");
}

}  // namespace vorel::daemon::providers::appimage
