#include <gtest/gtest.h>

#include <QCoroTask>

#include "tests/support/http_test_server.h"
#include "tests/vorel-frontend/icons/icon_fixtures.h"
#include "vorel-frontend/icons/icon_theme_cache.h"
#include "vorel-frontend/icons/package_icon_sources.h"
#include "vorel-frontend/pages/list/package_icons.h"

namespace vorel::test {
namespace {

using namespace frontend::icons;
using frontend::RawIcon;

std::array<int, 4> centre(const RawIcon& icon);

// The colour at the icon's centre; -1s for no icon.
std::array<int, 4> centre(const std::optional<RawIcon>& icon) {
    if (!icon)
        return {-1, -1, -1, -1};
    return centre(*icon);
}

std::array<int, 4> centre(const RawIcon& icon) {
    if (icon.rgba.empty())
        return {-1, -1, -1, -1};
    const std::size_t at = ((icon.height / 2) * icon.width + icon.width / 2) * 4;
    return {icon.rgba[at], icon.rgba[at + 1], icon.rgba[at + 2], icon.rgba[at + 3]};
}
const std::array<int, 4> kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kWhite{255, 255, 255, 255};

// Every package's icon as the list finds them: all lookups started before the first is awaited.
std::vector<std::optional<RawIcon>> icons_of(const std::vector<vorel::Package>& packages,
                                             QThreadPool* pool, const IconPaths& paths) {
    std::vector<QCoro::Task<std::optional<RawIcon>>> pending;
    for (const vorel::Package& package : packages)
        pending.push_back(frontend::packages::load_package_icon(package, pool, paths));
    std::vector<std::optional<RawIcon>> found;
    for (auto& task : pending)
        found.push_back(QCoro::waitFor(std::move(task)));
    return found;
}

class PackageIcons : public ::testing::Test {
protected:
    void SetUp() override { box.add_theme("hicolor", {"48x48/apps", "scalable/apps"}); }
    fs::path cache_folder(const std::string& remote = "flathub", const std::string& arch = "x86_64",
                          bool user = false) {
        const fs::path root = user ? box.home / ".local/share/flatpak/appstream"
                                   : box.system / "var/lib/flatpak/appstream";
        return root / remote / arch / "active/icons";
    }
    fs::path export_folder(const std::string& id, const std::string& size, bool user = true) {
        const fs::path root =
            user ? box.home / ".local/share/flatpak" : box.system / "var/lib/flatpak";
        return root / "app" / id / "current/active/export/share/icons/hicolor" / size / "apps";
    }
    // A themed icon added in the middle of a test: the process-wide theme cache reads the theme
    // again at the next lookup.
    fs::path hicolor(const std::string& file) {
        IconThemeCache::global().clear();
        return box.usr_icons() / "hicolor/48x48/apps" / file;
    }
    IconSandbox box;
};

TEST_F(PackageIcons, FlatpakCachedIconComesFirstAndEndsTheSearch) {
    const std::string id = "org.test.App";
    write_png(cache_folder() / "128x128" / (id + ".png"), 128, 128, Qt::red);
    write_png(export_folder(id, "128x128") / (id + ".png"), 128, 128, Qt::blue);
    auto icon = load_local_flatpak_icon(box.paths, id);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, 64u);
    EXPECT_EQ(centre(*icon), kRed);

    // A damaged cached icon gives nothing, although the exported icon and a themed one exist.
    write_file(cache_folder() / "128x128" / (id + ".png"), "damaged");
    write_png(hicolor("app.png"), 48, 48, Qt::green);
    EXPECT_EQ(load_local_flatpak_icon(box.paths, id), std::nullopt);
}

TEST_F(PackageIcons, FlatpakCacheOrder) {
    const std::string id = "org.test.Order";
    // Size folders in their fixed order: 64x64 before 48x48, SVG in scalable last.
    write_png(cache_folder() / "48x48" / (id + ".png"), 48, 48, Qt::blue);
    write_png(cache_folder() / "64x64" / (id + ".png"), 64, 64, Qt::green);
    write_file(cache_folder() / "scalable" / (id + ".svg"), svg_bytes("16", "16"));
    EXPECT_EQ(centre(load_local_flatpak_icon(box.paths, id)), kGreen);

    // The system's AppStream folder comes before the user's; a folder without active/icons is
    // passed.
    const std::string other = "org.test.Roots";
    write_png(cache_folder("user-remote", "x86_64", true) / "128x128" / (other + ".png"), 8, 8,
              Qt::red);
    fs::create_directories(cache_folder("empty-remote").parent_path());
    write_png(cache_folder("flathub", "aarch64") / "96x96" / (other + ".png"), 8, 8, Qt::blue);
    EXPECT_EQ(centre(load_local_flatpak_icon(box.paths, other)), kBlue);

    // The file named exactly like the id is a candidate too, and it does not load.
    const std::string bare = "org.test.Bare";
    write_png(cache_folder() / "128x128" / bare, 8, 8);
    write_png(export_folder(bare, "128x128") / (bare + ".png"), 8, 8);
    EXPECT_EQ(load_local_flatpak_icon(box.paths, bare), std::nullopt);

    // An id that already ends in .png is not given a second extension.
    write_png(cache_folder() / "64x64/org.test.Named.png.png", 8, 8);
    EXPECT_EQ(load_local_flatpak_icon(box.paths, "org.test.Named.png"), std::nullopt);
}

TEST_F(PackageIcons, FlatpakExportsInFixedSizeOrderThenVariations) {
    const std::string id = "org.test.Exported";
    write_png(export_folder(id, "256x256") / (id + ".png"), 256, 256, Qt::red);
    write_png(export_folder(id, "128x128") / (id + ".png"), 128, 128, Qt::blue);
    auto icon = load_local_flatpak_icon(box.paths, id);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, 64u);
    EXPECT_EQ(centre(*icon), kBlue);

    // The user's installation before the system's; a file that does not load is passed over.
    const std::string both = "org.test.Both";
    write_file(export_folder(both, "128x128") / (both + ".png"), "broken");
    write_png(export_folder(both, "128x128", false) / (both + ".png"), 8, 8, Qt::green);
    EXPECT_EQ(centre(load_local_flatpak_icon(box.paths, both)), kGreen);

    // Nothing on the file paths: the themed name variations, at 48 px.
    write_png(hicolor("maps.png"), 96, 96, Qt::red);
    icon = load_local_flatpak_icon(box.paths, "org.gnome.Maps");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, 48u);
}

TEST_F(PackageIcons, IdsThatLeaveTheFoldersAreNotUsedInPaths) {
    // "appstream:../../x.y" names the id "../../x.y": its cache path would reach
    // appstream/flathub/x86_64/active/x.y.png.
    write_png(cache_folder().parent_path() / "x.y.png", 8, 8);
    write_png(box.home / ".local/share/flatpak/x.y.png", 8, 8);
    EXPECT_EQ(load_local_flatpak_icon(box.paths, "../../x.y"), std::nullopt);
    EXPECT_EQ(load_local_flatpak_icon(box.paths, ".."), std::nullopt);

    write_png(box.home / ".local/share/vorel/appimages/evil.png", 8, 8);
    EXPECT_EQ(load_appimage_icon(box.paths, std::nullopt, "../evil"), std::nullopt);

    write_file(box.system / "usr/share/applications/../secret.desktop", "Icon=/x\n");
    EXPECT_EQ(load_native_package_icon(box.paths, "../secret"), std::nullopt);
    // A relative Icon= value with a slash does not leave the pixmap folder.
    write_png(box.system / "usr/share/outside.png", 8, 8);
    write_file(box.system / "usr/share/applications/climber.desktop", "Icon=../outside\n");
    EXPECT_EQ(load_native_package_icon(box.paths, "climber"), std::nullopt);
}

// A NUL ends a path for the system while the text goes on: the text that was checked and the
// file that is opened differ. Ids, stems, icon names and icon paths holding a NUL or another
// control character name no icon file.
TEST_F(PackageIcons, TextsWithControlCharactersAreNotUsedInPaths) {
    using namespace std::string_literals;
    const fs::path real = box.root / "real.png";
    write_png(real, 8, 8, Qt::blue);

    // An absolute Icon= value with more text after a NUL.
    const fs::path apps = box.system / "usr/share/applications";
    write_file(apps / "cut.desktop",
               QByteArray::fromStdString("Icon="s + real.string() + "\0/no/such.png\n"s));
    EXPECT_EQ(load_icon_from_desktop(box.paths, apps / "cut.desktop"), std::nullopt);
    // A relative one holding a carriage return.
    write_file(apps / "broken.desktop", QByteArray("Icon=two\rlines\n"));
    write_png(box.system / "usr/share/pixmaps/two\rlines.png", 8, 8);
    EXPECT_EQ(load_icon_from_desktop(box.paths, apps / "broken.desktop"), std::nullopt);

    // The icon path a package carries, cut the same way; the stem store has nothing for it.
    EXPECT_EQ(load_appimage_icon(box.paths, real.string() + "\0/elsewhere.png"s, "none"),
              std::nullopt);
    EXPECT_EQ(centre(load_appimage_icon(box.paths, real.string(), "none")), kBlue);

    // Ids and stems with a control character, although a file of that very name exists.
    const std::string id = "org.test.Tab\tbed";
    write_png(cache_folder() / "64x64" / (id + ".png"), 8, 8);
    write_png(export_folder(id, "64x64") / (id + ".png"), 8, 8);
    EXPECT_EQ(load_local_flatpak_icon(box.paths, id), std::nullopt);
    const fs::path store = box.home / ".local/share/vorel/appimages/icons";
    write_png(store / "Tool\x1b.png", 8, 8);
    EXPECT_EQ(load_appimage_icon(box.paths, std::nullopt, "Tool\x1b"), std::nullopt);
    write_png(hicolor("bell\x7f.png"), 8, 8);
    EXPECT_EQ(load_native_package_icon(box.paths, "bell\x7f"), std::nullopt);
}

TEST_F(PackageIcons, NativePackageDesktopEntry) {
    const fs::path apps = box.system / "usr/share/applications";
    const fs::path pixmaps = box.system / "usr/share/pixmaps";

    // The absolute icon is missing: the themed forms of the package name follow.
    write_file(apps / "inkscape.desktop", "[Desktop Entry]\nIcon=/opt/app/icon.png\n");
    write_png(hicolor("Inkscape.png"), 48, 48, Qt::green);
    auto icon = load_native_package_icon(box.paths, "inkscape");
    ASSERT_TRUE(icon);
    EXPECT_EQ(centre(*icon), kGreen);

    // An existing absolute icon.
    write_png(box.root / "abs.png", 100, 50, Qt::blue);
    write_file(apps / "absolute.desktop",
               QByteArray::fromStdString("Icon=" + (box.root / "abs.png").string() + "\r\n"));
    icon = load_native_package_icon(box.paths, "absolute");
    ASSERT_TRUE(icon);
    EXPECT_EQ(std::make_pair(icon->width, icon->height), std::make_pair(48u, 24u));

    // "Icon=foo.png" is looked up as foo.png.png in the pixmap folder.
    write_png(pixmaps / "foo.png", 8, 8, Qt::red);
    write_png(pixmaps / "foo.png.png", 8, 8, Qt::blue);
    write_file(apps / "foo.desktop", "Icon=foo.png\n");
    EXPECT_EQ(centre(load_native_package_icon(box.paths, "foo")), kBlue);

    // The first Icon= line counts, even inside a later group; lines are not trimmed.
    write_file(
        apps / "grouped.desktop",
        "[Desktop Entry]\n Icon=wrong\nName=G\n[Desktop Action new]\nIcon=grp\nIcon=other\n");
    write_png(pixmaps / "grp.svg.png", 8, 8, Qt::red);
    write_file(pixmaps / "grp.svg", svg_bytes("8", "8", {}, "#00ff00"));
    write_png(pixmaps / "other.png", 8, 8, Qt::blue);
    EXPECT_EQ(centre(load_native_package_icon(box.paths, "grouped")), kGreen);

    // Only an XPM in the pixmap folder: the themed lookup of the value.
    write_file(pixmaps / "old.xpm", "/* XPM */");
    write_png(hicolor("old.png"), 48, 48, Qt::white);
    write_file(apps / "oldapp.desktop", "Icon=old\n");
    EXPECT_EQ(centre(load_native_package_icon(box.paths, "oldapp")), kWhite);

    EXPECT_EQ(load_native_package_icon(box.paths, ""), std::nullopt);
}

TEST_F(PackageIcons, NativePackageEntryAndNameOrder) {
    // Each folder is searched for all three names before the next folder; the first entry found
    // decides, even when it yields nothing, and no other entry is tried.
    const fs::path flatpak_apps = box.system / "var/lib/flatpak/exports/share/applications";
    const fs::path usr_apps = box.system / "usr/share/applications";
    write_file(flatpak_apps / "org.gimp.Gimp.desktop", "Icon=from-flatpak\n");
    write_file(usr_apps / "Gimp.desktop", "Icon=from-usr\n");
    write_png(hicolor("from-flatpak.png"), 48, 48, Qt::red);
    write_png(hicolor("from-usr.png"), 48, 48, Qt::blue);
    EXPECT_EQ(centre(load_native_package_icon(box.paths, "Gimp")), kRed);

    write_file(flatpak_apps / "quiet.desktop", "Name=No icon\n");
    write_file(usr_apps / "quiet.desktop", "Icon=from-usr\n");
    write_png(hicolor("Quiet.png"), 48, 48, Qt::green);
    EXPECT_EQ(centre(load_native_package_icon(box.paths, "quiet")), kGreen);

    // éditeur is also looked up as Éditeur.
    write_png(hicolor("Éditeur.png"), 48, 48, Qt::white);
    EXPECT_EQ(centre(load_native_package_icon(box.paths, "éditeur")), kWhite);

    // Last, the name variations: "org.example.Tool" -> "tool".
    write_png(hicolor("tool.png"), 48, 48, Qt::blue);
    EXPECT_EQ(centre(load_native_package_icon(box.paths, "org.example.Tool")), kBlue);
    EXPECT_EQ(load_native_package_icon(box.paths, "nothing-anywhere"), std::nullopt);
}

TEST_F(PackageIcons, AppImageCopyThenStore) {
    const fs::path store = box.home / ".local/share/vorel/appimages/icons";
    write_png(box.root / "copy.png", 32, 32, Qt::red);
    write_png(store / "Tool.png", 32, 32, Qt::blue);
    write_file(store / "Tool.svg", svg_bytes("8", "8", {}, "#00ff00"));
    const std::string copy = (box.root / "copy.png").string();

    auto icon = load_appimage_icon(box.paths, copy, "Tool");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, 64u);
    EXPECT_EQ(centre(*icon), kRed);
    // The recorded copy was deleted: the store by stem, PNG first.
    fs::remove(box.root / "copy.png");
    EXPECT_EQ(centre(load_appimage_icon(box.paths, copy, "Tool")), kBlue);
    fs::remove(store / "Tool.png");
    EXPECT_EQ(centre(load_appimage_icon(box.paths, std::nullopt, "Tool")), kGreen);
    write_file(store / "Bad.png", "broken");
    write_file(store / "Bad.svgz", gzip(svg_bytes("8", "8", {}, "#0000ff")));
    EXPECT_EQ(centre(load_appimage_icon(box.paths, std::nullopt, "Bad")), kBlue);
    EXPECT_EQ(load_appimage_icon(box.paths, std::nullopt, "Missing"), std::nullopt);
}

TEST_F(PackageIcons, EachPackageTakesTheIconOfItsSource) {
    HttpTestServer server;
    HttpResponse lutris_icon;
    lutris_icon.body = png_bytes(128, 64, Qt::blue);
    server.route("/lutris/game.png", lutris_icon);

    write_png(cache_folder() / "64x64/org.test.Flat.png", 64, 64, Qt::red);
    write_file(box.system / "usr/share/applications/vim.desktop", "Icon=vim\n");
    write_png(hicolor("vim.png"), 48, 48, Qt::green);
    write_png(box.home / ".local/share/vorel/appimages/icons/Tool.png", 16, 16, Qt::white);

    std::vector<vorel::Package> packages;
    for (int i = 0; i < 300; ++i) {
        vorel::Package p;
        p.id = "pkg" + std::to_string(i);
        p.name = p.id;
        switch (i % 6) {
            case 0:
                p.provider = Provider::Flatpak;
                p.id = "org.test.Flat";
                break;
            case 1:
                p.provider = Provider::Distrobox;
                p.name = "vim";
                p.id = "distrobox:box:vim:apt";
                break;
            case 2:
                p.provider = Provider::AppImage;
                p.id = "appimage:Tool";
                break;
            case 3:
                p.provider = Provider::Lutris;
                p.icon_url = server.url("/lutris/game.png").toStdString();
                break;
            case 4:
                p.provider = Provider::Lutris;
                break;  // no address, no request
            case 5:
                p.provider = Provider::Flatpak;
                p.id = "org.test.None";
                break;
        }
        packages.push_back(p);
    }
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    const auto found = icons_of(packages, &pool, box.paths);
    ASSERT_EQ(found.size(), 300u);
    for (std::size_t i = 0; i < found.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& icon = found[i];
        switch (i % 6) {
            case 0:
                ASSERT_TRUE(icon);
                EXPECT_EQ(centre(*icon), kRed);
                EXPECT_EQ(icon->width, 64u);
                break;
            case 1:
                ASSERT_TRUE(icon);
                EXPECT_EQ(centre(*icon), kGreen);
                EXPECT_EQ(icon->width, 48u);
                break;
            case 2:
                ASSERT_TRUE(icon);
                EXPECT_EQ(centre(*icon), kWhite);
                EXPECT_EQ(icon->width, 64u);
                break;
            case 3:
                ASSERT_TRUE(icon);
                EXPECT_EQ(centre(*icon), kBlue);
                EXPECT_EQ(icon->height, 32u);
                break;
            case 4:
            case 5:
                EXPECT_FALSE(icon);
                break;
        }
    }
    EXPECT_EQ(server.count("/lutris/game.png"), 50);
    EXPECT_EQ(server.requests().size(), 50);
}

TEST(PackageIconList, TheEnvironmentsFoldersAnswerEveryPackage) {
    // The folders of the test's own sandboxed environment, as the window takes them: nothing is
    // installed there.
    std::vector<vorel::Package> packages(3);
    packages[0].id = "org.test.Nothing";
    packages[1].provider = Provider::Distrobox;
    packages[1].name = "nothing-here";
    packages[2].provider = Provider::AppImage;
    packages[2].id = "appimage:Nothing";
    for (const auto& icon : icons_of(packages, nullptr, IconPaths::from_environment()))
        EXPECT_FALSE(icon);
}

TEST_F(PackageIcons, FlatpakPackageIgnoresItsIconUrl) {
    HttpTestServer server;
    HttpResponse answer;
    answer.body = png_bytes(8, 8);
    server.route("/icon.png", answer);
    vorel::Package p;
    p.id = "org.test.Remote";
    p.provider = Provider::Flatpak;
    p.icon_url = server.url("/icon.png").toStdString();
    QThreadPool pool;
    EXPECT_FALSE(QCoro::waitFor(frontend::packages::load_package_icon(p, &pool, box.paths)));
    EXPECT_EQ(server.requests().size(), 0);
}

}  // namespace
}  // namespace vorel::test
