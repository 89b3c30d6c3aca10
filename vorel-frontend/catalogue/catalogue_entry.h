#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "libvorel/appstream.h"

// The frontend's view of the Flatpak AppStream catalogue: what the home cards and the detail page
// show of one component.
namespace vorel::frontend::catalogue {

using appstream::AppStreamDb;

struct AppStreamEntry {
    std::string id;
    std::string name;        // untranslated name, or empty
    std::string summary;     // untranslated summary, or empty
    std::string age_rating;  // "All ages", "7+", "12+", "18+", or empty without a content rating
    std::optional<std::string> icon;  // first icon: an address, or "local:" + name or path
    std::optional<std::string> license;
    std::optional<std::string> homepage;
    bool operator==(const AppStreamEntry&) const = default;
};

// The age rating of a content rating: empty without one, "All ages" without attributes, else the
// highest attribute value mapped none/mild/moderate/intense -> "All ages"/"7+"/"12+"/"18+".
std::string age_rating(const std::optional<appstream::ContentRating>& rating);

// Pure conversion; the remote name kept beside the component is not part of the entry.
AppStreamEntry component_to_entry(const appstream::Component& component);

// The entry of the first component whose id equals `id` byte for byte, or none.
std::optional<AppStreamEntry> find_by_id(const AppStreamDb& db, std::string_view id);

}  // namespace vorel::frontend::catalogue
