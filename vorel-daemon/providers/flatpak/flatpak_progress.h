#pragma once

#include "vorel-daemon/support/flatpak_headers.h"

#include <cstdint>

#include "vorel-daemon/providers/progress.h"

namespace vorel::daemon::providers::flatpak {

// How often each operation of a transaction reports its percentage.
inline constexpr unsigned kProgressIntervalMs = 1500;

// A libflatpak percentage as a channel value: below 0 becomes 0, above 100 becomes 100.
std::uint8_t clamp_percent(int percent);

// Sends the percentage of every operation `transaction` starts into `progress`, from the thread
// that runs the transaction. The handlers hold copies of the sender that are released with the
// transaction and its progress objects.
void report_progress(FlatpakTransaction* transaction, const ProgressSender& progress);

}  // namespace vorel::daemon::providers::flatpak
