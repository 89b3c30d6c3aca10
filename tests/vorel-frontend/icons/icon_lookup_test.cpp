/*
 * Tests the search for themed icon files: the order of the user's theme, its parents, hicolor and
 * the fallback themes; refusal of unsafe or control-character names; size selection; extension and
 * base-folder order; Flatpak exports; and how IconThemeCache notices changed folders. Each test
 * starts with an indexed hicolor theme in a fresh IconSandbox. Icons are written through icon(),
 * which returns the path the lookup must find.
 */
#include <gtest/gtest.h>

#include "tests/vorel-frontend/icons/icon_fixtures.h"
#include "vorel-frontend/icons/icon_lookup.h"
#include "vorel-frontend/icons/icon_theme_cache.h"

namespace vorel::test {
namespace {

using frontend::icons::find_system_icon;
using frontend::icons::IconThemeCache;
using frontend::icons::load_icon_by_name_variations;
using frontend::icons::name_variations;

const std::vector<std::string> kFolders = {"16x16/apps", "48x48/apps", "scalable/apps"};

class IconLookup : public ::testing::Test {
protected:
    void SetUp() override { box.add_theme("hicolor", kFolders); }
    // The lookup is expected to read the user's theme name from gtk-3.0/settings.ini under the
    // sandbox's configuration folder.
    void set_user_theme(const std::string& theme) {
        write_file(box.config() / "gtk-3.0/settings.ini",
                   QByteArray::fromStdString("gtk-icon-theme-name=" + theme + "\n"));
    }
    std::optional<fs::path> find(const std::string& name, int size = 48) {
        return find_system_icon(box.paths, name, size, cache);
    }
    // A .png name gets a square PNG of the given side; any other name gets an SVG document.
    fs::path icon(const std::string& theme, const std::string& folder, const std::string& file,
                  int side = 48) {
        const fs::path path = box.usr_icons() / theme / folder / file;
        if (file.ends_with(".png"))
            write_png(path, side, side);
        else
            write_file(path, svg_bytes("48", "48"));
        return path;
    }
    IconSandbox box;
    // Fixtures change between lookups: read the folders again on every lookup.
    IconThemeCache cache{std::chrono::milliseconds(0)};
};

TEST_F(IconLookup, HicolorIconFoundWhileUserThemeIsTried) {
    set_user_theme("Papirus");
    box.add_theme("Papirus", kFolders);
    box.add_theme("QuenbyUI", kFolders);
    // The user's theme lacks this icon, while hicolor and a later theme of the list both hold it.
    const auto hicolor = icon("hicolor", "48x48/apps", "only-hicolor.png");
    icon("QuenbyUI", "48x48/apps", "only-hicolor.png");
    // The user's theme comes with hicolor behind it, before the next theme of the list.
    EXPECT_EQ(find("only-hicolor"), hicolor);
}

// Mine inherits Parent, and Parent inherits Mine. "a" resolves to Mine over Adwaita. "b" resolves
// to Parent over hicolor, so parents come before hicolor. "c" exists only in Adwaita. "missing"
// proves that the cycle ends.
TEST_F(IconLookup, ThemeListOrderAndInheritance) {
    set_user_theme("Mine");
    box.add_theme("Mine", kFolders, "Parent");
    box.add_theme("Parent", kFolders, "Mine");  // a cycle must end
    box.add_theme("Adwaita", kFolders);
    const auto mine = icon("Mine", "48x48/apps", "a.png");
    icon("Adwaita", "48x48/apps", "a.png");
    const auto parent = icon("Parent", "48x48/apps", "b.png");
    icon("hicolor", "48x48/apps", "b.png");
    const auto adwaita = icon("Adwaita", "48x48/apps", "c.png");

    EXPECT_EQ(find("a"), mine);
    EXPECT_EQ(find("b"), parent);
    EXPECT_EQ(find("c"), adwaita);  // found with the fallback theme Adwaita
    EXPECT_EQ(find("missing"), std::nullopt);
}

TEST_F(IconLookup, ThemeWithoutIndexOrUnsafeNameIsSkipped) {
    // The NoIndex folder holds the icon but has no index.theme, so the lookup goes on to Adwaita.
    set_user_theme("NoIndex");
    icon("NoIndex", "48x48/apps", "x.png");
    box.add_theme("Adwaita", kFolders);
    const auto adwaita = icon("Adwaita", "48x48/apps", "x.png");
    EXPECT_EQ(find("x"), adwaita);

    // A theme name reaching out of the icon folders is no theme.
    set_user_theme("../icons/Adwaita");
    EXPECT_EQ(find("x"), adwaita);
    // Empty names, dot names and names with a slash find nothing, even where a matching file
    // exists.
    for (const char* name : {"", ".", "..", "../hicolor/48x48/apps/x", "apps/x"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(find(name), std::nullopt);
    }
}

// Theme names, icon names and theme folders that hold a control character are refused, even when
// folders and files of those very names exist.
TEST_F(IconLookup, NamesWithControlCharactersAreRefused) {
    // The tab makes the user's theme refused, so the lookup falls back to Adwaita.
    set_user_theme("Tab\tTheme");
    box.add_theme("Tab\tTheme", kFolders);
    icon("Tab\tTheme", "48x48/apps", "x.png");
    box.add_theme("Adwaita", kFolders);
    const auto adwaita = icon("Adwaita", "48x48/apps", "x.png");
    EXPECT_EQ(find("x"), adwaita);

    icon("hicolor", "48x48/apps", "bell\x07.png");
    EXPECT_EQ(find("bell\x07"), std::nullopt);

    // add_theme rewrites Adwaita's index to list a folder whose name ends in a control character;
    // the icon lives only in that folder.
    box.add_theme("Adwaita", {"48x48/apps", "48x48/odd\x01"});
    icon("Adwaita", "48x48/odd\x01", "only-odd.png");
    EXPECT_EQ(find("only-odd"), std::nullopt);
}

// A size of 64 is not a fixed folder but lies within the scalable folder's 16 to 512 range.
TEST_F(IconLookup, SizeSelectionFollowsTheIconThemeRules) {
    const auto small = icon("hicolor", "16x16/apps", "sized.png", 16);
    const auto large = icon("hicolor", "48x48/apps", "sized.png");
    const auto scalable = icon("hicolor", "scalable/apps", "sized.svg");
    EXPECT_EQ(find("sized", 16), small);
    EXPECT_EQ(find("sized", 48), large);
    EXPECT_EQ(find("sized", 64), scalable);  // inside the scalable folder's range

    const auto only_small = icon("hicolor", "16x16/apps", "near.png", 16);
    const auto only_large = icon("hicolor", "48x48/apps", "near.png");
    // Without a scalable file, the nearest fixed size wins: 20 is 4 from 16 and 28 from 48, while
    // 40 and 256 both go to 48.
    EXPECT_EQ(find("near", 20), only_small);  // closest folder
    EXPECT_EQ(find("near", 40), only_large);
    EXPECT_EQ(find("near", 256), only_large);
}

TEST_F(IconLookup, ExtensionAndBaseFolderOrder) {
    // png before svg before xpm in one folder.
    const auto png = icon("hicolor", "48x48/apps", "ext.png");
    icon("hicolor", "48x48/apps", "ext.svg");
    write_file(box.usr_icons() / "hicolor/48x48/apps/ext.xpm", "/* XPM */");
    EXPECT_EQ(find("ext"), png);
    write_file(box.usr_icons() / "hicolor/48x48/apps/onlyxpm.xpm", "/* XPM */");
    // find returns an XPM path when it is the only file, though loading it fails elsewhere.
    EXPECT_EQ(find("onlyxpm"), box.usr_icons() / "hicolor/48x48/apps/onlyxpm.xpm");

    // /usr/local/share/icons comes before /usr/share/icons; the theme's index may live in either.
    const fs::path local = box.system / "usr/local/share/icons/hicolor/48x48/apps/base.png";
    write_png(local, 48, 48);
    icon("hicolor", "48x48/apps", "base.png");
    EXPECT_EQ(find("base"), local);
}

TEST_F(IconLookup, SearchFoldersAreDataFoldersAndFlatpakExportsOnly) {
    write_png(box.home / ".local/share/icons/hicolor/48x48/apps/user-only.png", 48, 48);
    write_png(box.home / ".icons/hicolor/48x48/apps/user-only.png", 48, 48);
    // Icons under the home folder's .local/share/icons and .icons are not searched.
    EXPECT_EQ(find("user-only"), std::nullopt);

    // Flatpak exports carry no index.theme of their own; hicolor's index applies to them.
    const fs::path user_export =
        box.home / ".local/share/flatpak/exports/share/icons/hicolor/48x48/apps/org.app.Exp.png";
    write_png(user_export, 48, 48);
    EXPECT_EQ(find("org.app.Exp"), user_export);
    const fs::path system_export =
        box.system / "var/lib/flatpak/exports/share/icons/hicolor/scalable/apps/org.app.Sys.svg";
    write_file(system_export, svg_bytes("48", "48"));
    EXPECT_EQ(find("org.app.Sys"), system_export);
}

// With a zero recheck time, every lookup sees files that were added or removed since the last one.
TEST_F(IconLookup, CachedThemesNoticeChangedFolders) {
    IconThemeCache cache(std::chrono::milliseconds(0));
    EXPECT_EQ(find_system_icon(box.paths, "late", 48, cache), std::nullopt);
    const auto late = icon("hicolor", "48x48/apps", "late.png");
    EXPECT_EQ(find_system_icon(box.paths, "late", 48, cache), late);
    fs::remove(late);
    EXPECT_EQ(find_system_icon(box.paths, "late", 48, cache), std::nullopt);

    // A theme installed after the first lookup becomes selectable.
    set_user_theme("Later");
    // selectable is false until the theme's index exists; once the index is added, the next lookup
    // uses the theme.
    EXPECT_FALSE(cache.selectable(box.paths.icon_theme_dirs, "Later"));
    box.add_theme("Later", kFolders);
    const auto later = icon("Later", "48x48/apps", "late.png");
    EXPECT_EQ(find_system_icon(box.paths, "late", 48, cache), later);
}

// With an hour's recheck time, the file added after the first lookup stays unseen until clear()
// empties the cache.
TEST_F(IconLookup, RepeatedLookupWithinRecheckTimeUsesTheCache) {
    IconThemeCache cache(std::chrono::hours(1));
    EXPECT_EQ(find_system_icon(box.paths, "fresh", 48, cache), std::nullopt);
    icon("hicolor", "48x48/apps", "fresh.png");
    EXPECT_EQ(find_system_icon(box.paths, "fresh", 48, cache), std::nullopt);
    cache.clear();
    EXPECT_TRUE(find_system_icon(box.paths, "fresh", 48, cache));
}

// For a dotted id the candidates are the last segment lower-cased and as written, the last two
// segments joined by '-' and lower-cased, and the whole id lower-cased, with repeats dropped.
// "org.x." shows that an empty last segment is kept.
TEST(IconNameVariations, Candidates) {
    using V = std::vector<std::string>;
    EXPECT_EQ(name_variations("org.gnome.Maps"),
              (V{"maps", "Maps", "gnome-maps", "org.gnome.maps"}));
    EXPECT_EQ(name_variations("Firefox"), (V{"firefox", "Firefox"}));
    EXPECT_EQ(name_variations("vlc"), (V{"vlc"}));
    EXPECT_EQ(name_variations("a.b"), (V{"b", "a-b", "a.b"}));
    EXPECT_EQ(name_variations("org.x."), (V{"", "x-", "org.x."}));
}

// maps.xpm is found first but fails to load, so Maps.png from 16x16 is loaded and fitted to 48 x
// 48.
TEST_F(IconLookup, VariationsSkipFilesThatDoNotLoad) {
    // "maps" is found as XPM, which does not load; "Maps" is next.
    write_file(box.usr_icons() / "hicolor/48x48/apps/maps.xpm", "/* XPM */");
    icon("hicolor", "16x16/apps", "Maps.png", 16);
    const auto loaded = load_icon_by_name_variations(box.paths, "org.gnome.Maps");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->width, 48u);
    EXPECT_EQ(loaded->height, 48u);

    // An id that tries to climb out of the icon folders finds nothing outside them.
    write_png(box.root / "x.y.png", 48, 48);
    // A file exists at the sandbox root under a matching name, yet none of this id's candidates
    // reaches it.
    EXPECT_EQ(load_icon_by_name_variations(box.paths, "../../x.y"), std::nullopt);
}

}  // namespace
}  // namespace vorel::test
