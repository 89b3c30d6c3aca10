#include "vorel-daemon/support/glib_ptr.h"

#include "vorel-daemon/support/flatpak_headers.h"

namespace vorel::daemon::providers {

bool GErrorSlot::cancelled() const {
    return error_ && g_error_matches(error_, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

}  // namespace vorel::daemon::providers
