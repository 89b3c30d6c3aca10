#include "vorel-frontend/pages/home/home_selection.h"

namespace vorel::frontend {

HomeSelection select_home_entries(const catalogue::AppStreamDb& catalogue) {
    const auto& components = catalogue.components();
    HomeSelection selection;
    for (auto it = components.begin();
         it != components.end() && selection.popular.size() < kPopularCount; ++it) {
        if (it->component.is_application())
            selection.popular.push_back(catalogue::component_to_entry(it->component));
    }
    for (auto it = components.rbegin();
         it != components.rend() && selection.recent.size() < kRecentCount; ++it) {
        if (it->component.is_application())
            selection.recent.push_back(catalogue::component_to_entry(it->component));
    }
    return selection;
}

}  // namespace vorel::frontend
