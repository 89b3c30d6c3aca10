#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vorel::frontend::icons {

// Every folder the icon code reads, in search order. The program takes them from the environment
// once per call; tests build their own so that nothing outside a temporary folder is touched.
struct IconPaths {
    // Holds gtk-4.0/settings.ini, gtk-3.0/settings.ini and kdeglobals.
    std::filesystem::path config_dir;
    // Base folders of the icon-theme lookup: "icons" under each data folder, then the user's and
    // the system's Flatpak exported icons.
    std::vector<std::filesystem::path> icon_theme_dirs;
    // Flatpak AppStream data (one folder per remote, then one per architecture): system, then user.
    std::vector<std::filesystem::path> flatpak_appstream_dirs;
    // Flatpak installations whose applications export icons: user, then system.
    std::vector<std::filesystem::path> flatpak_installations;
    // Folders searched for desktop entries, in order.
    std::vector<std::filesystem::path> desktop_entry_dirs;
    std::filesystem::path pixmap_dir;
    // Where the daemon copies AppImage icons, named by the AppImage's stem.
    std::filesystem::path appimage_icon_dir;

    // The values for this process's environment.
    static IconPaths from_environment();
};

// The environment a set of paths is derived from; an unset variable is nullopt. `system_root`
// prefixes the fixed system folders ("/var/lib/flatpak", "/usr/share/pixmaps", ...).
struct IconEnvironment {
    std::optional<std::string> home;
    std::optional<std::string> xdg_config_home;
    std::optional<std::string> xdg_data_dirs;
    std::filesystem::path system_root = "/";
};

IconPaths make_icon_paths(const IconEnvironment& env);

}  // namespace vorel::frontend::icons
