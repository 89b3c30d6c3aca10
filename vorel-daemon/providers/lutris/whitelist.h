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
    auto operator<=>(const WhitelistEntry&) const = default;
};

// Reads the curated list: one game per line ("game-slug" or "game-slug:installer-slug"), lines
// trimmed of white space, empty lines, "#" comments and lines holding a control character
// skipped, file order kept. `text` is valid UTF-8.
std::vector<WhitelistEntry> parse_whitelist(std::string_view text);

// Whether an answer served for the curated list is a web page instead of the list: its type
// (a Content-Type value) names HTML, or its text opens with markup. Error pages, captive portals
// and maintenance notices arrive like that, sometimes with a success status; read as a list,
// each line of their HTML would become a game. No game slug begins with "<".
bool is_web_page(std::string_view content_type, std::string_view body);

}  // namespace vorel::daemon::providers::lutris
