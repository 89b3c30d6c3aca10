#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorel {

// Parses an absolute URL as the WHATWG URL standard does (no base URL) and returns its
// serialisation, or none when it is not a valid absolute URL. For example "https://Example.org"
// becomes "https://example.org/", "http://a.org:80/x/../y z" becomes "http://a.org/y%20z".
// Input that is not valid UTF-8 is read with U+FFFD in place of each invalid sequence.
std::optional<std::string> normalize_url(std::string_view input);

}  // namespace vorel
