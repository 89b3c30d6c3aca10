#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <chrono>
#include <string>

#include "libvorel/errors.h"
#include "vorel-daemon/providers/cancel_handle.h"

namespace vorel::daemon::providers::flatpak {

// The largest reference file fetched; real ones are a few kilobytes.
inline constexpr qsizetype kMaxReferenceBytes = 1024 * 1024;
// A download that receives nothing for this long is given up.
inline constexpr std::chrono::milliseconds kReferenceStallLimit{30000};

// Fetches a Flatpak reference file with an HTTP GET on the event loop. Only http and https
// addresses are fetched, and at most kMaxReferenceBytes. The response status is not looked at:
// whatever body arrives is the reference. A failure to connect or read gives ProviderError with
// the network library's text; a download that receives nothing for `stall_limit` (connecting
// included) is aborted with ProviderError. Cancelling `cancel` aborts the download at once
// (TransactionFailed "Cancelled").
QCoro::Task<Result<QByteArray>> download_reference(
    std::string url, CancelHandle cancel = {},
    std::chrono::milliseconds stall_limit = kReferenceStallLimit);

}  // namespace vorel::daemon::providers::flatpak
