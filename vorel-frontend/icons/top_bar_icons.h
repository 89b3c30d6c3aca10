#pragma once

#include <array>
#include <optional>
#include <span>

#include "vorel-frontend/icons/icon_paths.h"
#include "vorel-frontend/icons/raw_icon.h"

namespace vorel::frontend::icons {

// Names a settings gear goes by, tried in this order: themes name it differently, and Adwaita
// (GNOME's theme) has no "settings-configure" at all.
inline constexpr std::array<const char*, 4> kSettingsIconNames = {
    "settings-configure", "preferences-system", "emblem-system-symbolic", "preferences-other"};

// The first of `names` that an icon theme has (find_system_icon) and whose file loads at
// `size` px. Blocking; nullopt when none does.
std::optional<RawIcon> load_first_themed_icon(const IconPaths& paths,
                                              std::span<const char* const> names, int size);

// The settings button's icon at `size` px: the themed gear, else the gear that ships with the
// program, so that the button is not blank on a desktop whose themes have no gear. Blocking.
std::optional<RawIcon> load_settings_icon(const IconPaths& paths, int size);

// The gear that ships with the program (in the window's QML module), drawn at `size` px;
// nullopt only in a build that lacks the module's resources.
std::optional<RawIcon> builtin_settings_icon(int size);

}  // namespace vorel::frontend::icons
