#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <string>

#include "libvorel/errors.h"

namespace vorel::daemon::providers::flatpak {

// The largest reference file fetched; real ones are a few kilobytes.
inline constexpr qsizetype kMaxReferenceBytes = 1024 * 1024;

// Fetches a Flatpak reference file with an HTTP GET on the event loop. Only http and https
// addresses are fetched, and at most kMaxReferenceBytes. The response status is not looked at:
// whatever body arrives is the reference. A failure to connect or read gives ProviderError with
// the network library's text.
QCoro::Task<Result<QByteArray>> download_reference(std::string url);

}  // namespace vorel::daemon::providers::flatpak
