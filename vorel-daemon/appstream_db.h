#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "libvorel/appstream.h"
#include "libvorel/types.h"

// The daemon's view of the Flatpak AppStream catalogue: catalogue entries and the packages made
// from them.
namespace vorel::daemon::appstream_db {

using appstream::AppStreamDb;

struct AppStreamEntry {
    std::string id;
    std::string name;                 // untranslated name, or empty
    std::string summary;              // untranslated summary, or empty
    std::optional<std::string> icon;  // an address, or "local:" + icon name or file path
    std::optional<std::string> remote;
    std::vector<std::string> screenshots;  // image addresses, at most 5
    bool operator==(const AppStreamEntry&) const = default;
};

// The daemon's process-wide catalogue, loaded on first use (see AppStreamDb::get_static). Call it
// on the blocking pool: the first call reads the catalogue folders.
inline const AppStreamDb& flatpak_db() {
    return AppStreamDb::get_static();
}

// The entry of the first component whose id equals `id` byte for byte, with its remote name.
std::optional<AppStreamEntry> find_by_id(const AppStreamDb& db, std::string_view id);

// First icon only (stock: "local:" + name; cached or local: "local:" + path; remote: address);
// per screenshot its first source image, else its first image, skipping screenshots without
// images, at most 5; untranslated texts.
AppStreamEntry component_to_entry(const appstream::Component& component,
                                  std::optional<std::string> remote);

// A Flatpak package of the entry: name falls back to the id, version empty, description = summary.
Package entry_to_flatpak_package(AppStreamEntry entry, bool installed);

}  // namespace vorel::daemon::appstream_db
