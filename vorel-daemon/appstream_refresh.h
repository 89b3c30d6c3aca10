#pragma once

#include <QCoroTask>

namespace vorel::daemon {

// Runs `flatpak update --appstream` with the daemon's own standard input, output and error, waits
// for it and logs its outcome; start-up goes on whatever happened.
QCoro::Task<> refresh_appstream_data();

}  // namespace vorel::daemon
