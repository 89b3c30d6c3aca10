#pragma once

#include <cstdint>

namespace vorel::frontend::detail {

// Detail requests can overlap when the user opens pages quickly; only the newest may change the
// detail page, so that a slow earlier request never replaces the page the user opened last.
// Main thread.

// Starts a request and returns its number.
std::uint64_t begin_request();

// Whether `request` is still the newest one.
bool is_current(std::uint64_t request);

}  // namespace vorel::frontend::detail
