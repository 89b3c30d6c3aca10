#pragma once

#include <cstddef>
#include <limits>
#include <string_view>
#include <vector>

namespace vorel::daemon::providers {

// The lines of `text`: split at line feeds, a carriage return before a line feed removed with
// it. A last line without a line feed is kept as it stands; nothing follows a final line feed.
std::vector<std::string_view> text_lines(std::string_view text);

// `text` without the `blanks` at its start and end.
std::string_view trimmed(std::string_view text, std::string_view blanks = " \t\n\r\f\v");

// The parts of `text` between separators, empty ones included, at most `limit` of them: the last
// keeps every further separator.
std::vector<std::string_view> split_parts(
    std::string_view text, char separator,
    std::size_t limit = std::numeric_limits<std::size_t>::max());

}  // namespace vorel::daemon::providers
