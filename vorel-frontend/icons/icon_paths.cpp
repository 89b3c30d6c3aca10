/*
 * Derives every folder the icon code reads from HOME, XDG_CONFIG_HOME and XDG_DATA_DIRS plus a
 * system root, so tests can point the fixed system folders into a temporary tree. from_environment
 * reads the three variables once and hands them to make_icon_paths, which builds all paths without
 * touching the disk. Fixed system folders go through in_system and home folders through in_home.
 * Icon theme bases are deduplicated by their normalised spelling, keeping the first.
 */
#include "vorel-frontend/icons/icon_paths.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace vorel::frontend::icons {

namespace fs = std::filesystem;

namespace {

// nullopt only when the variable is unset; a variable set to the empty string comes back as an
// empty string.
std::optional<std::string> env_var(const char* name) {
    const char* value = std::getenv(name);
    if (!value)
        return std::nullopt;
    return std::string(value);
}

// An unset HOME leaves the home-relative folders relative to the working folder.
fs::path in_home(const IconEnvironment& env, std::string_view relative) {
    return fs::path(env.home.value_or(std::string())) / relative;
}

fs::path in_system(const IconEnvironment& env, std::string_view absolute) {
    // relative_path drops the leading root, so "/usr/share" under a system_root of "/tmp/t"
    // becomes "/tmp/t/usr/share"; with the default root "/" the path is unchanged.
    return env.system_root / fs::path(absolute).relative_path();
}

void add_unique(std::vector<fs::path>& dirs, const fs::path& dir) {
    // Comparison is on lexically normal forms, so "/usr//share/./icons" counts as
    // "/usr/share/icons"; the first spelling added is the one kept, so earlier folders keep their
    // search rank.
    const fs::path normal = dir.lexically_normal();
    const bool present = std::any_of(dirs.begin(), dirs.end(), [&](const fs::path& d) {
        return d.lexically_normal() == normal;
    });
    if (!present)
        dirs.push_back(dir);
}

}  // namespace

IconPaths make_icon_paths(const IconEnvironment& env) {
    IconPaths paths;

    paths.config_dir =
        env.xdg_config_home ? fs::path(*env.xdg_config_home) : in_home(env, ".config");

    std::vector<fs::path> data_dirs;
    // Entries are colon-separated; empty and relative entries are skipped, and the listed folders
    // are used as given, not placed under system_root.
    if (env.xdg_data_dirs) {
        std::string_view rest = *env.xdg_data_dirs;
        while (true) {
            const auto colon = rest.find(':');
            const std::string_view item = rest.substr(0, colon);
            if (!item.empty() && item.front() == '/')
                data_dirs.emplace_back(item);
            if (colon == std::string_view::npos)
                break;
            rest.remove_prefix(colon + 1);
        }
    }
    // Falls back to the two standard data folders when the variable is unset or names no absolute
    // folder.
    if (data_dirs.empty()) {
        data_dirs.push_back(in_system(env, "/usr/local/share"));
        data_dirs.push_back(in_system(env, "/usr/share"));
    }
    for (const auto& dir : data_dirs)
        add_unique(paths.icon_theme_dirs, dir / "icons");
    add_unique(paths.icon_theme_dirs, in_home(env, ".local/share/flatpak/exports/share/icons"));
    add_unique(paths.icon_theme_dirs, in_system(env, "/var/lib/flatpak/exports/share/icons"));

    paths.flatpak_appstream_dirs.push_back(in_system(env, "/var/lib/flatpak/appstream"));
    // The user's AppStream folder is added only with HOME set, while flatpak_installations below
    // always lists a home-relative folder.
    if (env.home)
        paths.flatpak_appstream_dirs.push_back(in_home(env, ".local/share/flatpak/appstream"));

    paths.flatpak_installations = {in_home(env, ".local/share/flatpak"),
                                   in_system(env, "/var/lib/flatpak")};

    paths.desktop_entry_dirs = {in_system(env, "/var/lib/flatpak/exports/share/applications"),
                                in_home(env, ".local/share/flatpak/exports/share/applications"),
                                in_system(env, "/usr/share/applications"),
                                in_home(env, ".local/share/applications")};
    paths.pixmap_dir = in_system(env, "/usr/share/pixmaps");
    paths.appimage_icon_dir = in_home(env, ".local/share/vorel/appimages/icons");
    return paths;
}

IconPaths IconPaths::from_environment() {
    IconEnvironment env;
    env.home = env_var("HOME");
    env.xdg_config_home = env_var("XDG_CONFIG_HOME");
    env.xdg_data_dirs = env_var("XDG_DATA_DIRS");
    return make_icon_paths(env);
}

}  // namespace vorel::frontend::icons
