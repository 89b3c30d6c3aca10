#pragma once

#include <string_view>
#include <vector>

namespace vorel::daemon::providers {

// The lines of `text`: split at line feeds, a carriage return before a line feed removed with
// it. A last line without a line feed is kept as it stands; nothing follows a final line feed.
std::vector<std::string_view> text_lines(std::string_view text);

}  // namespace vorel::daemon::providers
