#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vorel::daemon::providers::appimage {

// Whether `text` matches `pattern`, byte for byte with letter case; only "*" is special and
// matches any run of bytes, the empty run included. Callers that want case-insensitive matching
// lower-case both sides.
bool glob_matches(std::string_view pattern, std::string_view text);

// A name and a version read from an AppImage stem such as "Tool-5.2.2-x86_64": the tokens
// between "-" up to the first digit-led token holding a ".", architecture words dropped, joined
// and lower-cased. The version is that token unchanged, or empty. Nothing without a name token.
std::optional<std::pair<std::string, std::string>> parse_stem_name_version(std::string_view stem);

// Whether two versions differ once every leading lower-case "v" is removed and the rest is
// lower-cased ("v1.2.0" and "1.2.0" are the same).
bool versions_differ(std::string_view a, std::string_view b);

}  // namespace vorel::daemon::providers::appimage
