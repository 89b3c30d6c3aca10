#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "vorel-frontend/icons/icon_paths.h"
#include "vorel-frontend/icons/icon_theme_cache.h"
#include "vorel-frontend/icons/raw_icon.h"

namespace vorel::frontend::icons {

// The file of icon `name` at `size` px: each theme of icon_theme_list() in turn (with its
// inherited themes and "hicolor" behind it) over the icon-theme base folders; the first existing
// file wins. Blocking; never fails, nullopt when no theme has the icon.
std::optional<std::filesystem::path> find_system_icon(const std::string& name, int size);
std::optional<std::filesystem::path> find_system_icon(
    const IconPaths& paths, const std::string& name, int size,
    IconThemeCache& cache = IconThemeCache::global());

// The names tried for a dotted name, in order: last piece lower-cased, last piece as is, last two
// pieces joined by "-" and lower-cased, whole name lower-cased; repeats removed.
// "org.gnome.Maps" gives maps, Maps, gnome-maps, org.gnome.maps.
std::vector<std::string> name_variations(const std::string& name);

// The first variation whose themed file loads at 48 px.
std::optional<RawIcon> load_icon_by_name_variations(const std::string& name);
std::optional<RawIcon> load_icon_by_name_variations(const IconPaths& paths,
                                                    const std::string& name);

}  // namespace vorel::frontend::icons
