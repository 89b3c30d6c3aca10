#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace tamber::icon {

// The icon files (extension png, svg, xpm or ico in any letter case) in `dir` and below, depth
// first in listing order. Unreadable folders and entries contribute nothing. Symbolic links are
// followed only while their target stays inside `dir`, and no folder is walked twice, so a link
// cannot lead the walk out of the tree or round in a cycle.
std::vector<std::filesystem::path> find_icons_in_dir(const std::filesystem::path& dir);

// The largest readable PNG of the list; when there is none, the largest of the others. A file of
// length 0 is never chosen; of equal sizes the first in the list wins.
std::optional<std::filesystem::path> select_best_icon(
    const std::vector<std::filesystem::path>& icons);

}  // namespace tamber::icon

namespace tamber::select_best_icon {

// The largest readable file of the list (length above 0), the first of equal sizes.
std::optional<std::filesystem::path> heaviest_icon(const std::vector<std::filesystem::path>& paths);

}  // namespace tamber::select_best_icon
