#include <gtest/gtest.h>

#include "tests/vorel-frontend/icons/icon_fixtures.h"
#include "vorel-frontend/icons/icon_paths.h"
#include "vorel-frontend/icons/icon_theme_settings.h"

namespace vorel::test {
namespace {

using frontend::icons::icon_theme_list;
using frontend::icons::IconEnvironment;
using frontend::icons::make_icon_paths;
using Themes = std::vector<std::string>;

struct SettingsCase {
    const char* title;
    const char* gtk4;  // nullptr: file absent
    const char* gtk3;
    const char* kde;
    Themes expected;
};

TEST(IconThemeSettings, ThemeListFollowsGtk4ThenGtk3ThenKde) {
    const SettingsCase cases[] = {
        {"no settings at all",
         nullptr,
         nullptr,
         nullptr,
         {"QuenbyUI", "breeze", "Adwaita", "hicolor"}},
        {"gtk4 without key, gtk3 with it",
         "[Settings]\ngtk-theme-name=Foo\n",
         "[Settings]\ngtk-icon-theme-name=Papirus\n",
         nullptr,
         {"Papirus", "QuenbyUI", "breeze", "Adwaita", "hicolor"}},
        {"gtk4 wins over gtk3 and kde",
         "gtk-icon-theme-name=Four\n",
         "gtk-icon-theme-name=Three\n",
         "[Icons]\nTheme=Kde\n",
         {"Four", "QuenbyUI", "breeze", "Adwaita", "hicolor"}},
        {"spaces around = are not the key",
         "gtk-icon-theme-name = Papirus\n",
         nullptr,
         nullptr,
         {"QuenbyUI", "breeze", "Adwaita", "hicolor"}},
        {"line trimmed, CRLF, value kept with inner spaces",
         "  gtk-icon-theme-name=My Theme \r\n",
         nullptr,
         nullptr,
         {"My Theme", "QuenbyUI", "breeze", "Adwaita", "hicolor"}},
        {"quotes stay part of the value",
         "gtk-icon-theme-name=\"Papirus\"\n",
         nullptr,
         nullptr,
         {"\"Papirus\"", "QuenbyUI", "breeze", "Adwaita", "hicolor"}},
        {"empty value still counts",
         "gtk-icon-theme-name=\n",
         "gtk-icon-theme-name=Three\n",
         nullptr,
         {"", "QuenbyUI", "breeze", "Adwaita", "hicolor"}},
        {"key matched with case",
         "GTK-ICON-THEME-NAME=Upper\n",
         nullptr,
         nullptr,
         {"QuenbyUI", "breeze", "Adwaita", "hicolor"}},
        {"groups ignored in gtk files",
         "[Other]\ngtk-icon-theme-name=Grouped\n",
         nullptr,
         nullptr,
         {"Grouped", "QuenbyUI", "breeze", "Adwaita", "hicolor"}},
        {"user Adwaita not repeated",
         "gtk-icon-theme-name=Adwaita\n",
         nullptr,
         nullptr,
         {"Adwaita", "QuenbyUI", "breeze", "hicolor"}},
        {"kde theme inside [Icons]",
         nullptr,
         nullptr,
         "[General]\nfoo=1\n\n[Icons]\nTheme=breeze-dark\n",
         {"breeze-dark", "QuenbyUI", "breeze", "Adwaita", "hicolor"}},
        {"kde theme outside [Icons] ignored",
         nullptr,
         nullptr,
         "[General]\nTheme=breeze-dark\n[Icons]\n[KDE]\nTheme=other\n",
         {"QuenbyUI", "breeze", "Adwaita", "hicolor"}},
        {"kde group reopened, empty lines skipped",
         nullptr,
         nullptr,
         "[Icons]\n\n   \n  Theme=breeze  \n",
         {"breeze", "QuenbyUI", "Adwaita", "hicolor"}},
        {"kde key with spaces not recognised",
         nullptr,
         nullptr,
         "[Icons]\nTheme = Oxygen\n",
         {"QuenbyUI", "breeze", "Adwaita", "hicolor"}},
        {"invalid UTF-8 file passed over",
         "gtk-icon-theme-name=\xff\xfe\n",
         "gtk-icon-theme-name=Three\n",
         nullptr,
         {"Three", "QuenbyUI", "breeze", "Adwaita", "hicolor"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        IconSandbox box;
        if (c.gtk4)
            write_file(box.config() / "gtk-4.0/settings.ini", c.gtk4);
        if (c.gtk3)
            write_file(box.config() / "gtk-3.0/settings.ini", c.gtk3);
        if (c.kde)
            write_file(box.config() / "kdeglobals", c.kde);
        EXPECT_EQ(icon_theme_list(box.config()), c.expected);
    }
}

TEST(IconThemeSettings, UnreadableSettingsFileIsPassedOver) {
    IconSandbox box;
    // A folder where the file should be cannot be read as a file.
    fs::create_directories(box.config() / "gtk-4.0/settings.ini");
    write_file(box.config() / "gtk-3.0/settings.ini", "gtk-icon-theme-name=Three\n");
    EXPECT_EQ(icon_theme_list(box.config()).front(), "Three");
}

TEST(IconPaths, DerivedFromEnvironment) {
    IconEnvironment env;
    env.home = "/h";
    env.system_root = "/";
    auto paths = make_icon_paths(env);
    EXPECT_EQ(paths.config_dir, "/h/.config");
    EXPECT_EQ(paths.icon_theme_dirs,
              (std::vector<fs::path>{"/usr/local/share/icons", "/usr/share/icons",
                                     "/h/.local/share/flatpak/exports/share/icons",
                                     "/var/lib/flatpak/exports/share/icons"}));
    EXPECT_EQ(
        paths.flatpak_appstream_dirs,
        (std::vector<fs::path>{"/var/lib/flatpak/appstream", "/h/.local/share/flatpak/appstream"}));
    EXPECT_EQ(paths.flatpak_installations,
              (std::vector<fs::path>{"/h/.local/share/flatpak", "/var/lib/flatpak"}));
    EXPECT_EQ(paths.desktop_entry_dirs,
              (std::vector<fs::path>{"/var/lib/flatpak/exports/share/applications",
                                     "/h/.local/share/flatpak/exports/share/applications",
                                     "/usr/share/applications", "/h/.local/share/applications"}));
    EXPECT_EQ(paths.pixmap_dir, "/usr/share/pixmaps");
    EXPECT_EQ(paths.appimage_icon_dir, "/h/.local/share/vorel/appimages/icons");

    // XDG_CONFIG_HOME is used unchanged; relative data folders are ignored; a data folder that
    // already names a Flatpak export is not repeated.
    env.xdg_config_home = "/cfg";
    env.xdg_data_dirs = "relative/share::/opt/share/:/var/lib/flatpak/exports/share";
    paths = make_icon_paths(env);
    EXPECT_EQ(paths.config_dir, "/cfg");
    EXPECT_EQ(paths.icon_theme_dirs,
              (std::vector<fs::path>{"/opt/share/icons", "/var/lib/flatpak/exports/share/icons",
                                     "/h/.local/share/flatpak/exports/share/icons"}));

    // Without HOME the home folders are relative to the working folder and the user's AppStream
    // data is skipped.
    IconEnvironment no_home;
    paths = make_icon_paths(no_home);
    EXPECT_EQ(paths.config_dir, ".config");
    EXPECT_EQ(paths.icon_theme_dirs[2], ".local/share/flatpak/exports/share/icons");
    EXPECT_EQ(paths.flatpak_appstream_dirs, (std::vector<fs::path>{"/var/lib/flatpak/appstream"}));
    EXPECT_EQ(paths.appimage_icon_dir, ".local/share/vorel/appimages/icons");
}

}  // namespace
}  // namespace vorel::test
