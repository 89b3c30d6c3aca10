// The AppImage source's pure pieces: names derived from a file, the record and desktop entry
// texts byte for byte, the desktop entry and AppStream readers, the update-information forms.
#include <gtest/gtest.h>

#include "vorel-daemon/providers/appimage/desktop_entry.h"
#include "vorel-daemon/providers/appimage/github_info.h"
#include "vorel-daemon/providers/appimage/meta.h"
#include "vorel-daemon/providers/appimage/names.h"
#include "vorel-daemon/providers/appimage/record.h"
#include "vorel-daemon/providers/appimage/release_build.h"

namespace vorel::test {
namespace {

using namespace daemon::providers;
using namespace daemon::providers::appimage;

// The cases show that a trailing ".AppImage" in any case is dropped from the last path component,
// and ".AppImage" alone gives an empty stem. A name without that ending, with anything after it,
// or just "AppImage" with no dot gives none. So does a name that is not UTF-8 or holds a control
// character, tab and DEL included. is_appimage_path must hold exactly when a stem exists.
TEST(AppImageNames, StemFromPath) {
    const struct {
        const char* path;
        std::optional<std::string> stem;
    } cases[] = {
        {"/a/Tool-1.2.AppImage", "Tool-1.2"},
        {"/a/Tool-1.2.appimage", "Tool-1.2"},
        {"/a/Tool-1.2.APPIMAGE", "Tool-1.2"},
        {"Tool.APPIMAGE", "Tool"},
        {"/a/.AppImage", ""},
        {"/a/Tool.AppImage.part", std::nullopt},
        {"/a/Tool", std::nullopt},
        {"/a/AppImage", std::nullopt},
        {"/a/Caf\xC3\xA9.AppImage", "Caf\xC3\xA9"},
        {"/a/Bad\xFF.AppImage", std::nullopt},  // not UTF-8
        // Control characters would forge lines in the record and the entry.
        {"/a/Evil\nICON_PATH=x.AppImage", std::nullopt},
        {"/a/Tab\tName.AppImage", std::nullopt},
        {"/a/Del\x7F.AppImage", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stem_from_path(c.path), c.stem) << c.path;
        EXPECT_EQ(is_appimage_path(c.path), c.stem.has_value()) << c.path;
    }
    // Only one plain component passes; a slash, "." or ".." fails.
    EXPECT_TRUE(is_single_component("Tool"));
    EXPECT_FALSE(is_single_component("a/b"));
    EXPECT_FALSE(is_single_component("."));
    EXPECT_FALSE(is_single_component(".."));
}

TEST(AppImageNames, QuotedAndDisplayForms) {
    EXPECT_EQ(quoted("/home/u/.appimages"), "\"/home/u/.appimages\"");
    EXPECT_EQ(quoted("a\"b\\c\nd\x01"), "\"a\\\"b\\\\c\\nd\\u{1}\"");
    EXPECT_EQ(display_form("/a/b\xFF.AppImage"), "/a/b\xEF\xBF\xBD.AppImage");
    EXPECT_EQ(single_line("a\nb\r\tc"), "a b  c");
    EXPECT_EQ(extension_or("/t/APP.PNG", "png"), "PNG");
    EXPECT_EQ(extension_or("/t/icon", "png"), "png");
    EXPECT_EQ(extension_or("/t/.DirIcon", "png"), "png");
    EXPECT_EQ(uuid_simple().size(), 32u);
}

TEST(AppImageRecord, WrittenExactly) {
    // The fields in order are stem, name, version, description, path, update information, icon
    // path, release and the release's build.
    RecordValues v{"Tool",
                   "Tool App",
                   "1.2",
                   "Does things",
                   "/h/.appimages/Tool.AppImage",
                   "gh-releases-zsync|o|r|latest|Tool-*.zsync",
                   "/h/icons/Tool.png",
                   "",
                   {}};
    // The keys always come in this order, one per line, each line ending in '\n', and empty values
    // are still written.
    EXPECT_EQ(record_text(v),
              "STEM=Tool\nNAME=Tool App\nVERSION=1.2\nDESCRIPTION=Does things\n"
              "PATH=/h/.appimages/Tool.AppImage\n"
              "UPDATE_INFO=gh-releases-zsync|o|r|latest|Tool-*.zsync\n"
              "ICON_PATH=/h/icons/Tool.png\n");
    EXPECT_EQ(record_text(RecordValues{"T", "", "", "", "", "", "", "", {}}),
              "STEM=T\nNAME=\nVERSION=\nDESCRIPTION=\nPATH=\nUPDATE_INFO=\nICON_PATH=\n");
    // A line break inside metadata stays inside its own line.
    RecordValues forged{"T", "Name\nICON_PATH=/etc/passwd", "1\r\n", "", "/p", "", "", "", {}};
    const std::string text = record_text(forged);
    EXPECT_EQ(text,
              "STEM=T\nNAME=Name ICON_PATH=/etc/passwd\nVERSION=1  \nDESCRIPTION=\n"
              "PATH=/p\nUPDATE_INFO=\nICON_PATH=\n");
    EXPECT_EQ(first_value(text, "ICON_PATH="), "");
    // After an update from a release, the release's tag, on a line of its own.
    RecordValues updated{"T", "", "v2\n", "", "/p", "", "", "v2\nPATH=/etc", {}};
    // A RELEASE line is appended only when the release is not empty, and its value is made one
    // line like the others.
    EXPECT_EQ(record_text(updated),
              "STEM=T\nNAME=\nVERSION=v2 \nDESCRIPTION=\nPATH=/p\nUPDATE_INFO=\nICON_PATH=\n"
              "RELEASE=v2 PATH=/etc\n");
    // With what tells the upload of the release's file apart: only what is known of it.
    updated =
        RecordValues{"T", "", "", "", "/p", "", "", "continuous", {"77", "2026-12-01T10:00:00Z"}};
    // The asset id and time stamp lines follow RELEASE, each only when it is not empty.
    EXPECT_EQ(record_text(updated),
              "STEM=T\nNAME=\nVERSION=\nDESCRIPTION=\nPATH=/p\nUPDATE_INFO=\nICON_PATH=\n"
              "RELEASE=continuous\nRELEASE_ASSET_ID=77\n"
              "RELEASE_ASSET_UPDATED=2026-12-01T10:00:00Z\n");
    updated.release_build.id.clear();
    EXPECT_EQ(record_text(updated),
              "STEM=T\nNAME=\nVERSION=\nDESCRIPTION=\nPATH=/p\nUPDATE_INFO=\nICON_PATH=\n"
              "RELEASE=continuous\nRELEASE_ASSET_UPDATED=2026-12-01T10:00:00Z\n");
    // No release, no build.
    updated.release.clear();
    // Once the release is empty, the build lines are left out too, though the time stamp is still
    // set.
    EXPECT_EQ(record_text(updated),
              "STEM=T\nNAME=\nVERSION=\nDESCRIPTION=\nPATH=/p\nUPDATE_INFO=\nICON_PATH=\n");
}

// installed_release gives none when RELEASE is missing or empty. A tag alone gives an empty build.
// \r is trimmed from line ends, and keys it does not use, such as GITHUB_REPO, are skipped.
TEST(AppImageRecord, TheReleaseAnUpdateInstalled) {
    const std::string head = "STEM=T\nVERSION=continuous\nPATH=/p\n";
    EXPECT_EQ(installed_release(head), std::nullopt);
    EXPECT_EQ(installed_release(head + "RELEASE=\n"), std::nullopt);
    // A record written before builds were kept: the tag alone.
    EXPECT_EQ(installed_release(head + "RELEASE=continuous\n"),
              (InstalledRelease{"continuous", {}}));
    EXPECT_EQ(
        installed_release(head + "RELEASE=continuous\r\nRELEASE_ASSET_ID=77\r\n"
                                 "RELEASE_ASSET_UPDATED=2026-12-01T10:00:00Z\r\nGITHUB_REPO=o/r\n"),
        (InstalledRelease{"continuous", {"77", "2026-12-01T10:00:00Z"}}));

    // The cases show how release_is_update decides. When the installed tag, compared in its
    // one-line form, equals the offered tag and both sides know a build, the ids decide if both
    // are known, and otherwise the time stamps do. In every other case the installed version is
    // compared with the tag as versions_differ does. Example: installed v2.0 with version "2.0"
    // against tag "2.0" gives different tags, then equal versions, so there is no update.
    const InstalledRelease build_a{"continuous", {"77", "2026-12-01T10:00:00Z"}};
    const struct {
        const char* what;
        std::optional<InstalledRelease> installed;
        const char* version;
        const char* tag;
        AssetBuild offered;
        bool update;
    } cases[] = {
        {"the build installed",
         build_a,
         "continuous",
         "continuous",
         {"77", "2026-12-01T10:00:00Z"},
         false},
        {"a new build under the tag",
         build_a,
         "continuous",
         "continuous",
         {"78", "2026-12-02T10:00:00Z"},
         true},
        {"ids decide: the same upload relabelled",
         build_a,
         "continuous",
         "continuous",
         {"77", "2026-12-03T10:00:00Z"},
         false},
        {"without ids, the time stamps",
         InstalledRelease{"continuous", {"", "2026-12-01"}},
         "continuous",
         "continuous",
         {"78", "2026-12-02"},
         true},
        {"without ids, the same time stamp",
         InstalledRelease{"continuous", {"", "2026-12-01"}},
         "continuous",
         "continuous",
         {"", "2026-12-01"},
         false},
        {"an answer that tells no build: the versions",
         build_a,
         "continuous",
         "continuous",
         {},
         false},
        {"a record without a build: the versions",
         InstalledRelease{"continuous", {}},
         "continuous",
         "continuous",
         {"78", "t"},
         false},
        {"another tag: the versions", build_a, "continuous", "v3.0", {"77", "t"}, true},
        {"another tag of the same version",
         InstalledRelease{"v2.0", {"5", "t"}},
         "2.0",
         "2.0",
         {"6", "u"},
         false},
        {"no release installed: the versions",
         std::nullopt,
         "1.0",
         "continuous",
         {"77", "t"},
         true},
        {"the tag as the record keeps it, on one line",
         InstalledRelease{"a b", {"1", ""}},
         "a b",
         "a\nb",
         {"1", ""},
         false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(release_is_update(c.installed, c.version, c.tag, c.offered), c.update) << c.what;
    }
}

TEST(AppImageRecord, ParsedIntoPackages) {
    // The id is "appimage:" followed by STEM; installed tells whether PATH exists and icon_url
    // comes from ICON_PATH.
    auto p = parse_info(
        "STEM=Tool\nNAME=Tool App\nVERSION=1.2\nDESCRIPTION=D\nPATH=/\n"
        "UPDATE_INFO=x\nICON_PATH=/i.png\n");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->id, "appimage:Tool");
    EXPECT_EQ(p->name, "Tool App");
    EXPECT_EQ(p->version, "1.2");
    EXPECT_EQ(p->description, "D");
    EXPECT_EQ(p->provider, Provider::AppImage);
    // "/" exists on any system that runs the test, so the package counts as installed.
    EXPECT_TRUE(p->installed);  // "/" exists
    EXPECT_EQ(p->icon_url, "/i.png");
    EXPECT_EQ(p->remote, std::nullopt);
    EXPECT_TRUE(p->screenshots.empty());

    // Defaults for missing keys; the second NAME wins; CRLF lines; a missing file.
    p = parse_info("STEM=b\r\nNAME=one\r\nNAME=two\r\nPATH=/no/such/file\r\nICON_PATH=\r\n");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->id, "appimage:b");
    EXPECT_EQ(p->name, "two");
    EXPECT_EQ(p->version, "");
    EXPECT_EQ(p->description, "AppImage application");
    EXPECT_FALSE(p->installed);
    EXPECT_EQ(p->icon_url, std::nullopt);

    // An empty NAME falls back to the stem.
    p = parse_info("STEM=s\nNAME=\n");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->name, "s");
    EXPECT_FALSE(p->installed);

    // A missing or empty STEM, or a key with leading space, yields no package.
    EXPECT_FALSE(parse_info("STEM=\nNAME=x\n"));
    EXPECT_FALSE(parse_info("NAME=x\n"));
    EXPECT_FALSE(parse_info(" STEM=x\n"));
    EXPECT_FALSE(parse_info(""));
    // A path the system would cut short at a NUL, or one holding another control character (no
    // integration writes such a path), names no file; nor does a stem with a NUL name a package.
    using namespace std::string_literals;
    // The s suffix keeps the embedded NULs in the string. The path with a NUL counts as not
    // installed and the icon with 0x01 is dropped.
    p = parse_info("STEM=c\nPATH=/\0/no/such/file\nICON_PATH=/i.png\x01\n"s);
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->installed);
    EXPECT_EQ(p->icon_url, std::nullopt);
    EXPECT_FALSE(parse_info("STEM=d\0e\nPATH=/\n"s));

    // Only the last line may end without a line feed; a lone carriage return stays in it.
    p = parse_info("STEM=x\r");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->id, "appimage:x\r");
}

TEST(AppImageDesktopEntry, ExecQuoting) {
    const struct {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/home/u/.appimages/Tool.AppImage", "/home/u/.appimages/Tool.AppImage"},
        {"/home/u/.appimages/My Tool.AppImage", "\"/home/u/.appimages/My Tool.AppImage\""},
        {"/a/50%.AppImage", "/a/50%%.AppImage"},
        {"/a/50% off.AppImage", "\"/a/50%% off.AppImage\""},
        {"/a/b$c.AppImage", "\"/a/b\\\\$c.AppImage\""},
        {"/a/say \"hi\".AppImage", "\"/a/say \\\\\"hi\\\\\".AppImage\""},
        {"/a/back\\slash.AppImage", "\"/a/back\\\\\\\\slash.AppImage\""},
        {"/a/tick`.AppImage", "\"/a/tick\\\\`.AppImage\""},
        {"/a/it's.AppImage", "\"/a/it's.AppImage\""},
        {"/a/x;y&z|w.AppImage", "\"/a/x;y&z|w.AppImage\""},
        {"/a/line\nbreak.AppImage", "\"/a/line\\nbreak.AppImage\""},
        {"/a/~home#(1)*?<>.AppImage", "\"/a/~home#(1)*?<>.AppImage\""},
        {"/a/caf\xC3\xA9=1,2.AppImage", "/a/caf\xC3\xA9=1,2.AppImage"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(exec_word(c.path), c.exec) << c.path;
}

TEST(AppImageDesktopEntry, WrittenExactly) {
    // The values in order are name, comment, path, icon, categories, version and update
    // information.
    DesktopEntryValues v{"Tool App", "", "/h/My Tool.AppImage", "vorel-appimage-My Tool", "",
                         "",         ""};
    // Keys come in a fixed order. Empty categories become "Utility;", Exec uses exec_word while
    // X-AppImage-Path keeps the raw path.
    EXPECT_EQ(desktop_entry_text(v),
              "[Desktop Entry]\nType=Application\nName=Tool App\nComment=\n"
              "Exec=\"/h/My Tool.AppImage\"\nIcon=vorel-appimage-My Tool\nCategories=Utility;\n"
              "Version=\nX-AppImage-Path=/h/My Tool.AppImage\nX-AppImage-Update-Information=\n");
    v = {"N\nExec=/bin/evil",
         "C\r",
         "/h/T.AppImage",
         "application-x-executable",
         "Graphics",
         "2.0",
         "zsync|https://github.com/o/r/releases/x.zsync"};
    // Line breaks in values become spaces, so the forged Exec stays inside the Name line and the
    // real Exec is unchanged.
    EXPECT_EQ(desktop_entry_text(v),
              "[Desktop Entry]\nType=Application\nName=N Exec=/bin/evil\nComment=C \n"
              "Exec=/h/T.AppImage\nIcon=application-x-executable\nCategories=Graphics\n"
              "Version=2.0\nX-AppImage-Path=/h/T.AppImage\n"
              "X-AppImage-Update-Information=zsync|https://github.com/o/r/releases/x.zsync\n");
}

TEST(AppImageMetaReaders, DesktopEntry) {
    // Only keys inside the [Desktop Entry] group count: the Name before it, the localised Name[de]
    // and the Name in the action group are ignored. The trailing space of a value is kept, a final
    // \r is trimmed, and without an Icon key the icon is none.
    auto m = parse_desktop(
        "# comment\nName=Outside\n[Desktop Entry]\nName=Tool\nName[de]=Werkzeug\n"
        "Comment=Does things \nCategories=Graphics;Viewer;\n"
        "X-AppImage-Update-Information=gh-releases-zsync|o|r|latest|t.zsync\r\n"
        "[Desktop Action new-window]\nName=New Window\n");
    EXPECT_EQ(m.name, "Tool");
    EXPECT_EQ(m.comment, "Does things ");
    EXPECT_EQ(m.categories, "Graphics;Viewer;");
    EXPECT_EQ(m.update_info, "gh-releases-zsync|o|r|latest|t.zsync");
    EXPECT_EQ(m.icon, std::nullopt);

    // The cases show that Version is always taken. X-AppImage-Version is taken only while the
    // version is still empty or "1.0", so "1.5" survives it, while a later Version=1.0 replaces
    // it.
    const struct {
        const char* lines;
        const char* version;
    } versions[] = {
        {"Version=1.0\nX-AppImage-Version=2.3.1", "2.3.1"},
        {"Version=1.5\nX-AppImage-Version=2.3.1", "1.5"},
        {"X-AppImage-Version=2.3.1\nVersion=1.0", "1.0"},
        {"X-AppImage-Version=2.3.1", "2.3.1"},
        {"", ""},
    };
    for (const auto& v : versions) {
        EXPECT_EQ(parse_desktop(std::string("[Desktop Entry]\n") + v.lines).version, v.version)
            << v.lines;
    }
    // A missing Name gives "", a later empty Name overrides the first, and a line with leading
    // space is no key.
    EXPECT_EQ(parse_desktop("[Desktop Entry]\nComment=x\n").name, "");
    EXPECT_EQ(parse_desktop("[Desktop Entry]\nName=x\nName=\n").name, "");
    EXPECT_EQ(parse_desktop("[Desktop Entry]\n Name=x\n").name, "");
}

// The first summary without an xml:lang attribute is taken and trimmed at both ends, with inner
// spacing kept. A summary that is only whitespace, or one that is never closed, gives none, and
// entities stay undecoded.
TEST(AppImageMetaReaders, AppStreamSummary) {
    EXPECT_EQ(extract_appstream_summary("<component><summary> Edits  images\n</summary>"),
              "Edits  images");
    EXPECT_EQ(extract_appstream_summary(
                  "<summary xml:lang=\"de\">Bilder</summary><summary>Images</summary>"),
              "Images");
    EXPECT_EQ(extract_appstream_summary("<summary>  \n </summary>"), std::nullopt);
    EXPECT_EQ(extract_appstream_summary("<summary>open"), std::nullopt);
    EXPECT_EQ(extract_appstream_summary("<name>x</name>"), std::nullopt);
    EXPECT_EQ(extract_appstream_summary("<summary>A &amp; B</summary>"), "A &amp; B");
}

TEST(AppImageMetaReaders, NameFromTheFile) {
    // The name is the file's stem up to its first '-' or '_', so "-lead" gives "". A name that is
    // not UTF-8, or a path with no file name, gives "Unknown App".
    EXPECT_EQ(AppImageMeta::default_from_path("/a/Tool_v2-x86_64.AppImage").name, "Tool");
    EXPECT_EQ(AppImageMeta::default_from_path("/a/Foo-1.2-x86_64.AppImage").name, "Foo");
    EXPECT_EQ(AppImageMeta::default_from_path("/a/Plain.AppImage").name, "Plain");
    EXPECT_EQ(AppImageMeta::default_from_path("/a/-lead.AppImage").name, "");
    EXPECT_EQ(AppImageMeta::default_from_path("/a/Bad\xFF.AppImage").name, "Unknown App");
    EXPECT_EQ(AppImageMeta::default_from_path("/").name, "Unknown App");
    const auto m = AppImageMeta::default_from_path("/a/Tool.AppImage");
    EXPECT_EQ(m.version + m.comment + m.categories + m.update_info, "");
    EXPECT_EQ(m.icon, std::nullopt);
}

// In the gh-releases-zsync form, owner, repo and tag are the second to fourth fields. The pattern
// is everything after the fourth '|', with a final lower-case ".zsync" dropped, so "a.ZSYNC"
// stays. Fewer fields or a different keyword give none. In the zsync form the address must be on
// the given host. After releases/download/ the tag runs up to the last '/', is percent-decoded and
// may hold '/'. No tag, an empty one, or latest/download gives "latest".
TEST(AppImageUpdateInfo, GitHubForms) {
    using G = GitHubInfo;
    const struct {
        const char* info;
        std::optional<GitHubInfo> expected;
    } cases[] = {
        {"gh-releases-zsync|tools|tool|latest|Tool-*x86_64.AppImage.zsync",
         G{"tools", "tool", "Tool-*x86_64.AppImage", "latest"}},
        {"gh-releases-zsync|o|r|latest|a.zsync|six.zsync", G{"o", "r", "a.zsync|six", "latest"}},
        {"gh-releases-zsync|o|r|latest|a.ZSYNC", G{"o", "r", "a.ZSYNC", "latest"}},
        // A build that follows a tag of its own names that release.
        {"gh-releases-zsync|o|r|continuous|a.zsync", G{"o", "r", "a", "continuous"}},
        {"gh-releases-zsync|o|r|latest", std::nullopt},
        {"gh-releases-zsyncX|o|r|l|p", std::nullopt},
        {"gh-releases-zsynX|o|r|l|p", std::nullopt},  // 17 bytes, wrong keyword
        // An address of a release's file follows that release, as the first form does.
        {"zsync|https://github.com/own/rep/releases/download/v1/Tool-x86_64.AppImage.zsync",
         G{"own", "rep", "Tool-x86_64.AppImage", "v1"}},
        {"zsync|https://github.com/own/rep/releases/download/continuous/Tool-x86_64.AppImage.zsync",
         G{"own", "rep", "Tool-x86_64.AppImage", "continuous"}},
        {"zsync|https://github.com/own/rep/releases/latest/download/Tool-x86_64.AppImage.zsync",
         G{"own", "rep", "Tool-x86_64.AppImage", "latest"}},
        // The tag as it is spelt in an address, and one holding a "/".
        {"zsync|https://github.com/o/r/releases/download/v1.0%2Bb%201/T.zsync",
         G{"o", "r", "T", "v1.0+b 1"}},
        {"zsync|https://github.com/o/r/releases/download/release/1.0/T.zsync",
         G{"o", "r", "T", "release/1.0"}},
        {"zsync|https://github.com/o/r/releases/download//T.zsync", G{"o", "r", "T", "latest"}},
        {"zsync|https://github.com/o/r/releases/download/T.zsync", G{"o", "r", "T", "latest"}},
        {"zsync|http://github.com/own/rep/x.zsync", G{"own", "rep", "x", "latest"}},
        {"zsync|https://example.org/github.com/x.zsync", G{"https:", "", "x", "latest"}},
        {"zsync|https://example.org/x.zsync", std::nullopt},
        {"zsync|github.com", std::nullopt},
        {"bintray-zsync|a|b|c|d", std::nullopt},
        {"nothing", std::nullopt},
        {"", std::nullopt},
    };
    // The host is passed bare, as web_host_of returns it.
    for (const auto& c : cases)
        EXPECT_EQ(parse_github_info(c.info, "github.com"), c.expected) << c.info;
}

}  // namespace
}  // namespace vorel::test
