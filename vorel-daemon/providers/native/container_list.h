#pragma once

#include <string_view>

namespace vorel::daemon::providers {

// Whether the output of `distrobox list --no-color` shows `container`: a line whose second
// '|'-separated column, trimmed, equals the name exactly. The state in the other columns does not
// matter (a stopped container exists too).
bool list_shows_container(std::string_view output, std::string_view container);

}  // namespace vorel::daemon::providers
