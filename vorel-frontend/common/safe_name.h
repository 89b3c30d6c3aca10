#pragma once

#include <string_view>

namespace vorel::frontend::icons {

// True when `name` can be joined to a folder without leaving it: not empty, not "." or "..",
// and without "/" or a control character (a NUL would end the path the system opens before the
// text that was checked ends). Ids, stems and icon names come from catalogues, packages and
// desktop entries, so every one is checked before it becomes part of a path.
bool is_safe_path_component(std::string_view name);

}  // namespace vorel::frontend::icons
