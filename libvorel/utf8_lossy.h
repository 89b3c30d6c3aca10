#pragma once

#include <string>
#include <string_view>

namespace vorel {

// `bytes` as valid UTF-8: each maximal invalid subsequence becomes one U+FFFD replacement
// character (the Unicode "maximal subpart" practice). Valid input comes back unchanged.
std::string utf8_lossy(std::string_view bytes);

// True when `bytes` is valid UTF-8 (no surrogates, no overlong forms, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

}  // namespace vorel
