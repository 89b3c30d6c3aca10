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

// Downloads a Flatpak reference and reads it; the body of any answer counts. A failed download
// gives the empty text, and so do an address that is not http or https, a body larger than
// kMaxReferenceBytes and a transfer that receives nothing for `stall_limit` (connecting included).
QCoro::Task<flatpakref::FlatpakRefInfo> download_flatpakref(
    QString url, std::chrono::milliseconds stall_limit = kReferenceStallLimit);

// Background task for a reference given on the command line: shows the confirmation page with
// the reference's title, name and url (empty after a failed download), and whether its
// repository comes without a key.
QCoro::Task<> fetch_flatpakref(QString url, AppWindowWeak window);

}  // namespace vorel::frontend
