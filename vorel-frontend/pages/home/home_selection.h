#pragma once

#include <cstddef>
#include <vector>

#include "vorel-frontend/catalogue/catalogue_entry.h"

namespace vorel::frontend {

inline constexpr std::size_t kPopularCount = 10;
inline constexpr std::size_t kRecentCount = 20;

// The catalogue entries of the home page's two card rows. Only application components count
// (towards the limits too). Popular: the first ten from the front of the catalogue, in order;
// Recently Added: the last twenty, newest (last) first. The two may share entries.
struct HomeSelection {
    std::vector<catalogue::AppStreamEntry> popular;
    std::vector<catalogue::AppStreamEntry> recent;
};

HomeSelection select_home_entries(const catalogue::AppStreamDb& catalogue);

}  // namespace vorel::frontend
