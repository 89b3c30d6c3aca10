#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorel::daemon {

// Reads a UUID in any standard text form (32 hex digits, hyphenated, hyphenated in braces, or
// "urn:uuid:" followed by the hyphenated form; either letter case) and answers its 36-character
// lower-case hyphenated form, or none when the text is no UUID.
std::optional<std::string> parse_transaction_id(std::string_view text);

}  // namespace vorel::daemon
