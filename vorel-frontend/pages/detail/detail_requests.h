#pragma once

#include <cstdint>

#include "vorel-frontend/common/download_scope.h"

namespace vorel::frontend {
class WindowState;
}

namespace vorel::frontend::detail {

// Detail requests can overlap when the user opens pages quickly; only the newest may change the
// detail page, so that a slow earlier request never replaces the page the user opened last.
// Main thread.

struct DetailRequest {
    std::uint64_t number = 0;
    // The request's icon, verification and screenshot downloads. They stop when a newer request
    // begins, or when the window goes to a page from which Back cannot return to this one
    // (anything but the detail page and Settings).
    DownloadScope downloads;
};

// Starts a request and returns it; the previous request's downloads stop. With `window`, leaving
// the detail page stops them too.
DetailRequest begin_request(WindowState* window = nullptr);

// Whether `request` is still the newest one.
bool is_current(std::uint64_t request);

}  // namespace vorel::frontend::detail
