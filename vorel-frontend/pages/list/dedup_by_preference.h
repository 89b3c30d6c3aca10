#pragma once

#include <vector>

#include "libvorel/settings.h"
#include "libvorel/types.h"

namespace vorel::frontend::packages {

// Drops the search results that the user's source preferences make redundant; order kept.
// Twins are results whose names are equal after lower-casing. A Flatpak result with a Distrobox
// twin stays only when its id prefers Flatpak; a Distrobox result with a Flatpak twin stays only
// when that Flatpak id prefers Distrobox (the last Flatpak result of the name decides); a Lutris
// result with a Distrobox twin stays only when its id prefers Lutris; AppImage results always
// stay. Twins are looked for in the whole input, not in what remains.
std::vector<Package> dedup_by_preference(std::vector<Package> packages, const Settings& settings);

}  // namespace vorel::frontend::packages
