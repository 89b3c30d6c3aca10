#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <chrono>
#include <string>

#include "libvorel/errors.h"
#include "libvorel/flatpak_ref.h"
#include "vorel-daemon/providers/cancel_handle.h"

namespace vorel::daemon::providers::flatpak {

using flatpak_ref::kMaxReferenceBytes;
using flatpak_ref::kReferenceStallLimit;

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
