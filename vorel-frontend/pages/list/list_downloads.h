#pragma once

#include "vorel-frontend/common/download_scope.h"

namespace vorel::frontend {
class AppWindow;
}

namespace vorel::frontend::packages {

// The icon downloads of the list page's rows. They stop when newer rows replace them, and when
// the window goes to a page from which Back cannot return to the list (anything but the search
// and installed lists, the detail page and Settings): a slow icon server then holds no connection
// and no place among the window's downloads for a list nobody sees. Main thread.

// Stops the downloads of the rows shown before and returns the scope for those just set; one
// that is already cancelled when the window is not showing the list.
DownloadScope begin_list_downloads(AppWindow& window);

// The same for the downloads page's list of available updates, which stops them only when it is
// replaced.
DownloadScope begin_update_downloads();

}  // namespace vorel::frontend::packages
