#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <chrono>

#include "libvorel/flatpak_ref.h"
#include "vorel-frontend/pages/install_reference/flatpakref_info.h"
#include "vorel-frontend/window/app_window.h"

namespace vorel::frontend {

using flatpak_ref::kMaxReferenceBytes;
using flatpak_ref::kReferenceStallLimit;

// How long the confirmation page may wait for its reference: silence (connecting included), and
// the whole download, which a server sending a byte now and then would otherwise stretch for ever.
struct ReferenceLimits {
    std::chrono::milliseconds stall = kReferenceStallLimit;
    std::chrono::milliseconds total = std::chrono::seconds(60);
};

struct DownloadedReference {
    flatpakref::FlatpakRefInfo info;
    // Why no answer was read ("Could not download the reference: ..."); empty when one was.
    QString error;
};

// Downloads a Flatpak reference and reads it; the body of any answer counts. A failed download
// gives the empty text and says why: an address that is not http or https, a body larger than
// kMaxReferenceBytes, a transfer that receives nothing for the stall limit or does not end within
// the total one, a connection that fails or breaks off.
QCoro::Task<DownloadedReference> download_reference(QString url, ReferenceLimits limits = {});
// The reference alone, empty after a failed download.
QCoro::Task<flatpakref::FlatpakRefInfo> download_flatpakref(
    QString url, std::chrono::milliseconds stall_limit = kReferenceStallLimit);

// Background task for a reference given on the command line: shows the confirmation page with
// the reference's title, name and url (empty after a failed download, with the reason), and
// whether its repository comes without a key.
QCoro::Task<> fetch_flatpakref(QString url, AppWindowWeak window, ReferenceLimits limits = {});

}  // namespace vorel::frontend
