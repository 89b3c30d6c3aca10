#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorel::frontend::icons {

// One folder of an icon theme with the sizes its icons serve, from the theme's index.theme.
struct IconThemeDirectory {
    enum class Type { Fixed, Scalable, Threshold };

    std::string path;  // relative to the theme folder, "48x48/apps" say
    int size = 0;
    int scale = 1;
    Type type = Type::Threshold;
    int min_size = 0;
    int max_size = 0;
    int threshold = 2;

    // Whether an icon of this folder serves `icon_size` at `icon_scale` as it is.
    bool matches_size(int icon_size, int icon_scale) const;
    // How far this folder's icons are from `icon_size` at `icon_scale`, in device pixels.
    int size_distance(int icon_size, int icon_scale) const;
};

struct IconThemeIndex {
    std::vector<std::string> inherits;
    std::vector<IconThemeDirectory> directories;  // Directories, then ScaledDirectories
};

// Reads an index.theme text. Lists are comma-separated with empty items dropped; folders
// without a valid Size, absolute folders and folders reaching upwards ("..") are left out.
IconThemeIndex parse_icon_theme_index(std::string_view text);

}  // namespace vorel::frontend::icons
