// The package-id forms and the rules that pick a source, a recorded provider and an icon lookup.
#include <gtest/gtest.h>

#include <string>

#include "libvorel/package_id.h"

namespace vorel {
namespace {

using Form = PackageId::Form;
using Icon = IdIcon::Source;
// Short aliases keep each kCases row within the columns of Case.
constexpr Provider kFlatpak = Provider::Flatpak;
constexpr Provider kAppImage = Provider::AppImage;
constexpr Provider kLutris = Provider::Lutris;
constexpr Provider kDistrobox = Provider::Distrobox;

// Each field holds one rule's expected answer for an id: the form read_package_id gives, the
// providers from handling_provider, updating_provider and recorded_provider, and the icon source
// and stem from icon_by_id.
struct Case {
    std::string id;
    Form form;
    Provider handling;
    Provider updating;
    Provider recorded;
    Icon icon;
    // Empty in every row whose icon source is not AppImageStore.
    std::string icon_stem;    // for Icon::AppImageStore
    // For appimage: ids this is the text after the first prefix only, so "appimage:appimage:Tool"
    // gives "appimage:Tool" while its icon stem is "Tool"; every other row expects the whole id
    // unchanged.
    std::string listed_stem;  // listed_appimage_stem
};

// One row per id; each column is one rule's answer.
const Case kCases[] = {
    // Flatpak application ids: two dots, no separator, no prefix.
    {"org.example.App", Form::FlatpakApp, kFlatpak, kFlatpak, kFlatpak, Icon::Flatpak, "",
     "org.example.App"},
    {"org.example", Form::Other, kDistrobox, kDistrobox, kDistrobox, Icon::Native, "",
     "org.example"},
    {"", Form::Other, kDistrobox, kDistrobox, kDistrobox, Icon::Native, "", ""},
    {"..", Form::FlatpakApp, kFlatpak, kFlatpak, kFlatpak, Icon::Flatpak, "", ".."},
    {" org.example.App", Form::FlatpakApp, kFlatpak, kFlatpak, kFlatpak, Icon::Flatpak, "",
     " org.example.App"},
    {"org.gnome.Über", Form::FlatpakApp, kFlatpak, kFlatpak, kFlatpak, Icon::Flatpak, "",
     "org.gnome.Über"},
    {"a.b;c.d", Form::Other, kDistrobox, kDistrobox, kDistrobox, Icon::Native, "", "a.b;c.d"},
    {"org.example.App;x86_64;stable", Form::Other, kDistrobox, kDistrobox, kDistrobox, Icon::Native,
     "", "org.example.App;x86_64;stable"},
    // Prefixes are exact bytes: other letter cases are plain text.
    {"Distrobox:x.y.z", Form::FlatpakApp, kFlatpak, kFlatpak, kFlatpak, Icon::Flatpak, "",
     "Distrobox:x.y.z"},
    {"APPIMAGE:a.b.c", Form::FlatpakApp, kFlatpak, kFlatpak, kFlatpak, Icon::Flatpak, "",
     "APPIMAGE:a.b.c"},
    {"APPIMAGE:foo", Form::Other, kDistrobox, kDistrobox, kDistrobox, Icon::Native, "",
     "APPIMAGE:foo"},
    {"LUTRIS:a.b.c", Form::FlatpakApp, kFlatpak, kFlatpak, kFlatpak, Icon::Flatpak, "",
     "LUTRIS:a.b.c"},
    // AppImage stems.
    {"appimage:Tool", Form::AppImageStem, kAppImage, kAppImage, kAppImage, Icon::AppImageStore,
     "Tool", "Tool"},
    {"appimage:a.b.c", Form::AppImageStem, kAppImage, kAppImage, kAppImage, Icon::AppImageStore,
     "a.b.c", "a.b.c"},
    {"appimage:x.AppImage", Form::AppImageStem, kAppImage, kAppImage, kAppImage,
     Icon::AppImageStore, "x.AppImage", "x.AppImage"},
    {"appimage:appimage:Tool", Form::AppImageStem, kAppImage, kAppImage, kAppImage,
     Icon::AppImageStore, "Tool", "appimage:Tool"},
    {"appimage:", Form::AppImageStem, kAppImage, kAppImage, kAppImage, Icon::AppImageStore, "", ""},
    {"appimage:dir/Tool", Form::AppImageStem, kAppImage, kAppImage, kAppImage, Icon::AppImageStore,
     "dir/Tool", "dir/Tool"},
    {"appimage:../icons/krita", Form::AppImageStem, kAppImage, kAppImage, kAppImage,
     Icon::AppImageStore, "../icons/krita", "../icons/krita"},
    {"appimage:a;b", Form::AppImageStem, kAppImage, kAppImage, kAppImage, Icon::AppImageStore,
     "a;b", "a;b"},
    // AppImage files: the lower-cased id ends in ".appimage".
    {"/home/u/Tool.AppImage", Form::AppImageFile, kAppImage, kAppImage, kAppImage, Icon::Native, "",
     "/home/u/Tool.AppImage"},
    {"/home/u/tool.APPIMAGE", Form::AppImageFile, kAppImage, kAppImage, kAppImage, Icon::Native, "",
     "/home/u/tool.APPIMAGE"},
    {"/home/u/App.appImagE", Form::AppImageFile, kAppImage, kAppImage, kAppImage, Icon::Native, "",
     "/home/u/App.appImagE"},
    {"/home/ü/Tool.AppImage", Form::AppImageFile, kAppImage, kAppImage, kAppImage, Icon::Native, "",
     "/home/ü/Tool.AppImage"},
    {"/tmp/\xff.AppImage", Form::AppImageFile, kAppImage, kAppImage, kAppImage, Icon::Native, "",
     "/tmp/\xff.AppImage"},
    {"Tool.AppImage", Form::AppImageFile, kAppImage, kAppImage, kAppImage, Icon::Native, "",
     "Tool.AppImage"},
    {".appimage", Form::AppImageFile, kAppImage, kAppImage, kAppImage, Icon::Native, "",
     ".appimage"},
    // Two dots and no separator: the window looks it up as a Flatpak application.
    {"org.tool.AppImage", Form::AppImageFile, kAppImage, kAppImage, kAppImage, Icon::Flatpak, "",
     "org.tool.AppImage"},
    {"/home/u/Tool.AppImage/", Form::Path, kDistrobox, kDistrobox, kDistrobox, Icon::Native, "",
     "/home/u/Tool.AppImage/"},
    {"/home/u/Tool.appimag", Form::Path, kDistrobox, kDistrobox, kDistrobox, Icon::Native, "",
     "/home/u/Tool.appimag"},
    // U+0130 lower-cases to two code points, so this is no ".appimage" ending.
    {"/home/u/Tool.APP\xc4\xb0MAGE", Form::Path, kDistrobox, kDistrobox, kDistrobox, Icon::Native,
     "", "/home/u/Tool.APP\xc4\xb0MAGE"},
    {"appimage", Form::Other, kDistrobox, kDistrobox, kDistrobox, Icon::Native, "", "appimage"},
    // Lutris slugs: "lutris:" is looked at after the AppImage ending by the handler, before it by
    // the record; updates of games go to the native source.
    {"lutris:game", Form::LutrisSlug, kLutris, kDistrobox, kLutris, Icon::None, "", "lutris:game"},
    {"lutris:", Form::LutrisSlug, kLutris, kDistrobox, kLutris, Icon::None, "", "lutris:"},
    {"lutris:a.b.c", Form::LutrisSlug, kLutris, kDistrobox, kLutris, Icon::None, "",
     "lutris:a.b.c"},
    {"lutris:/x", Form::LutrisSlug, kLutris, kDistrobox, kLutris, Icon::None, "", "lutris:/x"},
    {"lutris:x.AppImage", Form::AppImageFile, kAppImage, kAppImage, kLutris, Icon::None, "",
     "lutris:x.AppImage"},
    {"lutris:appimage:x", Form::LutrisSlug, kLutris, kDistrobox, kLutris, Icon::None, "",
     "lutris:appimage:x"},
    // Native packages in containers, whole or with parts missing.
    {"distrobox:vorel-debian:htop:deb", Form::DistroboxPackage, kDistrobox, kDistrobox, kDistrobox,
     Icon::Native, "", "distrobox:vorel-debian:htop:deb"},
    {"distrobox:", Form::DistroboxPackage, kDistrobox, kDistrobox, kDistrobox, Icon::Native, "",
     "distrobox:"},
    {"distrobox:vorel-debian", Form::DistroboxPackage, kDistrobox, kDistrobox, kDistrobox,
     Icon::Native, "", "distrobox:vorel-debian"},
    {"distrobox:vorel-debian::deb", Form::DistroboxPackage, kDistrobox, kDistrobox, kDistrobox,
     Icon::Native, "", "distrobox:vorel-debian::deb"},
    {"distrobox:a.b.c", Form::DistroboxPackage, kDistrobox, kDistrobox, kDistrobox, Icon::Native,
     "", "distrobox:a.b.c"},
    {"distrobox:c/x:n:t", Form::DistroboxPackage, kDistrobox, kDistrobox, kDistrobox, Icon::Native,
     "", "distrobox:c/x:n:t"},
    {"distrobox:c:Tool.AppImage:t", Form::DistroboxPackage, kDistrobox, kDistrobox, kDistrobox,
     Icon::Native, "", "distrobox:c:Tool.AppImage:t"},
    {"distrobox:c:n:Tool.AppImage", Form::AppImageFile, kAppImage, kAppImage, kAppImage,
     Icon::Native, "", "distrobox:c:n:Tool.AppImage"},
    // Package files and other paths.
    {"/home/u/tool.deb", Form::Path, kDistrobox, kDistrobox, kDistrobox, Icon::Native, "",
     "/home/u/tool.deb"},
    {"/home/u/a.b.c.rpm", Form::Path, kDistrobox, kDistrobox, kDistrobox, Icon::Native, "",
     "/home/u/a.b.c.rpm"},
    {"/home/u/tool-1.0-1-x86_64.pkg.tar.zst", Form::Path, kDistrobox, kDistrobox, kDistrobox,
     Icon::Native, "", "/home/u/tool-1.0-1-x86_64.pkg.tar.zst"},
    {"/home/u/Tool.DEB", Form::Path, kDistrobox, kDistrobox, kDistrobox, Icon::Native, "",
     "/home/u/Tool.DEB"},
    {"tool.deb", Form::Other, kDistrobox, kDistrobox, kDistrobox, Icon::Native, "", "tool.deb"},
    // A file name without a folder reads as an application id once it has two dots.
    {"my.tool.deb", Form::FlatpakApp, kFlatpak, kFlatpak, kFlatpak, Icon::Flatpak, "",
     "my.tool.deb"},
    {"https://dl.example.org/app.flatpakref", Form::Path, kDistrobox, kDistrobox, kDistrobox,
     Icon::Native, "", "https://dl.example.org/app.flatpakref"},
};

// Runs all six rules on the same parsed id for each row and names the id in any failure. For
// example, "lutris:x.AppImage" is read as an AppImageFile that AppImage handles and updates yet is
// recorded as Lutris, because the record checks the "lutris:" prefix before the ".appimage" ending
// while the handler checks the ending first; "lutris:game" is handled by Lutris but updated by
// Distrobox.
TEST(PackageIdTest, EveryRuleAnswersAsItsTableColumn) {
    for (const Case& c : kCases) {
        const PackageId id = read_package_id(c.id);
        // The original text is kept byte for byte, including a leading space, a lone 0xff byte and
        // an empty id.
        EXPECT_EQ(id.text, c.id);
        // Examples from the rows: "org.example" has one dot and is Other, "org.example.App" has
        // two and is FlatpakApp, "a.b;c.d" holds a ';' and is Other, "my.tool.deb" is FlatpakApp
        // while "tool.deb" is Other, and "/home/u/a.b.c.rpm" is Path.
        EXPECT_EQ(id.form, c.form) << c.id;
        // Every row of form Other or Path, such as "" or "/home/u/tool.deb", expects Distrobox
        // from all three provider rules.
        EXPECT_EQ(handling_provider(id), c.handling) << c.id;
        EXPECT_EQ(updating_provider(id), c.updating) << c.id;
        EXPECT_EQ(recorded_provider(id), c.recorded) << c.id;
        // Rows expect Flatpak for FlatpakApp ids and also for "org.tool.AppImage", which has two
        // dots and no separator although it is an AppImageFile; every lutris: id expects None.
        const IdIcon icon = icon_by_id(id);
        EXPECT_EQ(icon.source, c.icon) << c.id;
        EXPECT_EQ(icon.stem, c.icon_stem) << c.id;
        EXPECT_EQ(listed_appimage_stem(id), c.listed_stem) << c.id;
    }
}

// Prefixes match case-sensitively, so "Lutris:quake" gets Prefix::None and keeps its whole text as
// the body; with a known prefix the body is everything after it, later colons included.
TEST(PackageIdTest, PrefixAndBodySplitTheText) {
    struct Split {
        const char* id;
        PackageId::Prefix prefix;
        const char* body;
    };
    const Split splits[] = {
        {"appimage:Tool", PackageId::Prefix::AppImage, "Tool"},
        {"lutris:quake", PackageId::Prefix::Lutris, "quake"},
        {"distrobox:vorel-debian:htop:deb", PackageId::Prefix::Distrobox, "vorel-debian:htop:deb"},
        {"Lutris:quake", PackageId::Prefix::None, "Lutris:quake"},
        {"org.example.App", PackageId::Prefix::None, "org.example.App"},
    };
    for (const auto& s : splits) {
        const PackageId id = read_package_id(s.id);
        EXPECT_EQ(id.prefix, s.prefix) << s.id;
        EXPECT_EQ(id.body, s.body) << s.id;
    }
}

}  // namespace
}  // namespace vorel
