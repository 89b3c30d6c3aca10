#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "vorel-frontend/icons/icon_paths.h"
#include "vorel-frontend/icons/raw_icon.h"

namespace vorel::frontend::icons {

// Each source is blocking file-system work that never fails: nullopt means no icon was found.
// Ids, names and stems take part in a file name only when they are a single safe path component.

// A Flatpak application's icon from local data: the AppStream icon caches (a found file ends the
// search, loaded at 64 px even when that fails), then the installation's exported hicolor icons
// at 64 px, then the name variations of the id at 48 px.
std::optional<RawIcon> load_local_flatpak_icon(const std::string& app_id);
std::optional<RawIcon> load_local_flatpak_icon(const IconPaths& paths, const std::string& app_id);

// A native package's icon at 48 px: its desktop entry, then the themed forms of its name, then
// the name variations.
std::optional<RawIcon> load_native_package_icon(const std::string& name);
std::optional<RawIcon> load_native_package_icon(const IconPaths& paths, const std::string& name);

// The icon the first "Icon=" line of a desktop entry names, at 48 px.
std::optional<RawIcon> load_icon_from_desktop(const std::filesystem::path& desktop_file);
std::optional<RawIcon> load_icon_from_desktop(const IconPaths& paths,
                                              const std::filesystem::path& desktop_file);

// An AppImage's icon at 64 px: the daemon's recorded copy when it exists and loads, else the
// icon store's <stem>.png, .svg, .svgz.
std::optional<RawIcon> load_appimage_icon(const std::optional<std::string>& icon_path,
                                          const std::string& stem);
std::optional<RawIcon> load_appimage_icon(const IconPaths& paths,
                                          const std::optional<std::string>& icon_path,
                                          const std::string& stem);

}  // namespace vorel::frontend::icons
