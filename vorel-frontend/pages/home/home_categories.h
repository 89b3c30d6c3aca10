#pragma once

#include <array>

namespace vorel::frontend {

// One tile of the home page's category grid: the category key the daemon searches for, the label
// shown, and the freedesktop icon name of its picture.
struct HomeCategory {
    const char* key;
    const char* label;
    const char* icon_name;
};

// The nine tiles, in the order they are shown.
inline constexpr std::array<HomeCategory, 9> kHomeCategories{{
    {"AudioVideo", "Multimedia", "applications-multimedia"},
    {"Development", "Developer Tools", "applications-development"},
    {"Education", "Education", "applications-education"},
    {"Graphics", "Graphics", "applications-graphics"},
    {"Network", "Internet", "applications-internet"},
    {"Office", "Office", "applications-office"},
    {"Science", "Science", "applications-science"},
    {"System", "System", "applications-system"},
    {"Utility", "Utilities", "applications-utilities"},
}};

}  // namespace vorel::frontend
