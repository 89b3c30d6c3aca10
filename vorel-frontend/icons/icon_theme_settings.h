#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vorel::frontend::icons {

// The themes tried when the user's own theme lacks an icon, in order.
inline constexpr const char* kFallbackIconThemes[] = {"QuenbyUI", "breeze", "Adwaita", "hicolor"};

// The icon theme the user chose: "gtk-icon-theme-name=" in gtk-4.0/settings.ini, else in
// gtk-3.0/settings.ini, else "Theme=" in the [Icons] group of kdeglobals. Keys are matched
// exactly at the start of a trimmed line; the value is taken as written (quotes included).
// Missing or unreadable files name no theme.
std::optional<std::string> user_icon_theme(const std::filesystem::path& config_dir);

// The user's theme (also when empty), then each fallback theme not yet in the list.
std::vector<std::string> icon_theme_list(const std::filesystem::path& config_dir);

}  // namespace vorel::frontend::icons
