#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

#include "vorel-frontend/src/helpers.h"
#include "vorel-frontend/src/window/app_window.h"

namespace vorel::frontend {

// Downloads a Flatpak reference and reads it; the body of any answer counts, and a failed
// download (or an address that is not http or https) gives the empty text.
QCoro::Task<helpers::FlatpakRefInfo> download_flatpakref(QString url);

// Background task for a reference given on the command line: shows the confirmation page with
// the reference's title, name and url (empty after a failed download).
QCoro::Task<> fetch_flatpakref(QString url, AppWindowWeak window);

}  // namespace vorel::frontend
