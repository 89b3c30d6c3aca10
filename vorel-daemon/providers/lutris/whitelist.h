#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorel::daemon::providers::lutris {

// One game of the curated list: the slug the Lutris web service knows it by, and the slug the
// Lutris client records it under (the package's identity).
struct WhitelistEntry {
    std::string installer_slug;
    std::string game_slug;
    bool operator==(const WhitelistEntry&) const = default;
};

// Reads the curated list: one game per line ("game-slug" or "game-slug:installer-slug"), lines
// trimmed of white space, empty lines, "#" comments and lines holding a control character
// skipped, file order kept. `text` is valid UTF-8.
std::vector<WhitelistEntry> parse_whitelist(std::string_view text);

}  // namespace vorel::daemon::providers::lutris
