// Choosing the icon of an unpacked AppImage: which files count as icons, PNG before the other
// kinds, size as the measure of quality, and a walk that stays inside the tree.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "tamber/icon.h"

namespace fs = std::filesystem;
using tamber::icon::find_icons_in_dir;
using tamber::icon::select_best_icon;

namespace {

class IconTree : public ::testing::Test {
protected:
    fs::path root() const { return fs::path(dir_.path().toStdString()) / "squashfs-root"; }
    fs::path file(const std::string& relative, std::size_t size) {
        const fs::path p = root() / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << std::string(size, 'i');
        return p;
    }
    std::optional<fs::path> best() { return select_best_icon(find_icons_in_dir(root())); }
    std::vector<std::string> found() {
        std::vector<std::string> out;
        for (const auto& p : find_icons_in_dir(root()))
            out.push_back(p.lexically_relative(root()).string());
        std::sort(out.begin(), out.end());
        return out;
    }
    QTemporaryDir dir_;
};

}  // namespace

TEST_F(IconTree, HeaviestPngBeatsAnyOtherKind) {
    file("app.png", 4000);
    const auto big_png = file("icons/256.png", 40000);
    file("app.svg", 90000);
    EXPECT_EQ(best(), big_png);
}

TEST_F(IconTree, EmptyFilesAreNeverChosen) {
    file("app.png", 0);
    const auto xpm = file("app.xpm", 2000);
    EXPECT_EQ(best(), xpm);
    fs::remove(xpm);
    file("app.xpm", 0);
    file("a.ico", 0);
    EXPECT_EQ(best(), std::nullopt);
}

TEST_F(IconTree, KindsByExtensionInAnyCase) {
    file("APP.PNG", 10);
    file("b.Svg", 10);
    file("c.xpm", 10);
    file("d.ico", 10);
    file("e.jpg", 10);
    file("png", 10);
    file("share/f.png.txt", 10);
    fs::create_directories(root() / "dir.png");
    fs::create_symlink("APP.PNG", root() / ".DirIcon");
    fs::create_symlink("missing.png", root() / "broken.png");
    EXPECT_EQ(found(), (std::vector<std::string>{"APP.PNG", "b.Svg", "c.xpm", "d.ico"}));
    EXPECT_EQ(best(), root() / "APP.PNG");
}

TEST_F(IconTree, FirstOfEqualSizesInListOrder) {
    const std::vector<fs::path> list = {file("a.png", 5), file("b.png", 5), file("c.svg", 9)};
    EXPECT_EQ(select_best_icon(list), list[0]);
    EXPECT_EQ(tamber::select_best_icon::heaviest_icon({root() / "none.png", list[1], list[0]}),
              list[1]);
    EXPECT_EQ(select_best_icon({}), std::nullopt);
}

TEST_F(IconTree, LinksInsideTheTreeAreFollowedOnce) {
    file("usr/share/icons/app.png", 100);
    fs::create_symlink("usr/share/icons", root() / "icons-link");
    fs::create_symlink("usr/share/icons/app.png", root() / "linked.png");
    // A cycle: a folder that links back to the root.
    fs::create_symlink("../..", root() / "usr/share/loop");
    const auto icons = found();
    // The real folder and the linked one are the same folder: walked once, under whichever
    // name comes first in listing order. The link to the file counts on its own.
    ASSERT_EQ(icons.size(), 2u) << testing::PrintToString(icons);
    EXPECT_EQ(std::count(icons.begin(), icons.end(), "linked.png"), 1);
    EXPECT_EQ(std::count(icons.begin(), icons.end(), "usr/share/icons/app.png") +
                  std::count(icons.begin(), icons.end(), "icons-link/app.png"),
              1);
}

TEST_F(IconTree, LinksOutOfTheTreeAreNotFollowed) {
    QTemporaryDir outside;
    const fs::path secret = fs::path(outside.path().toStdString()) / "secret.png";
    std::ofstream(secret) << std::string(500, 's');
    fs::create_directories(outside.path().toStdString() + "/theme");
    std::ofstream(outside.path().toStdString() + "/theme/huge.png") << std::string(900, 'h');
    file("small.png", 10);
    fs::create_symlink(secret, root() / "stolen.png");
    fs::create_symlink(outside.path().toStdString() + "/theme", root() / "theme");
    fs::create_symlink("/", root() / "everything");
    EXPECT_EQ(found(), std::vector<std::string>{"small.png"});
    EXPECT_EQ(best(), root() / "small.png");
}

TEST_F(IconTree, MissingFolderGivesNothing) {
    EXPECT_TRUE(find_icons_in_dir(root() / "nope").empty());
}
