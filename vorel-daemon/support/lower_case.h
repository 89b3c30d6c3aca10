#pragma once

#include <string>
#include <string_view>

namespace vorel::daemon::providers {

// Full Unicode lower-casing of UTF-8 text (ASCII text takes a fast path).
std::string lower_case(std::string_view text);

}  // namespace vorel::daemon::providers
