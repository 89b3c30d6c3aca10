/*
 * Checks the command-line parser and the helpers it relies on, each as a table of cases. Every
 * case passes arguments to parse_command_line behind a program name, with a fixed working
 * directory. It then compares the chosen action, catalogue id, reference address and package file.
 * Precedence is pinned: the manage switch beats a catalogue link, and a catalogue link beats a
 * reference, while a package file is recorded alongside any of them. Further tables pin
 * package-file recognition, package-name extraction, the reading of a reference's key-file text,
 * and which links count as openable web links.
 */
#include <gtest/gtest.h>

#include "vorel-frontend/app/command_line.h"
#include "vorel-frontend/common/web_links.h"
#include "vorel-frontend/pages/install_file/package_file_names.h"
#include "vorel-frontend/pages/install_reference/flatpakref_info.h"

namespace vorel::frontend {
namespace {

using Action = CommandLine::Action;

// One row of the precedence table. An empty brace means the field must stay unset, so {} and ""
// are different expectations: the empty-id rows expect an engaged catalogue_id holding "".
struct LineCase {
    const char* label;
    QStringList args;  // after the program name
    Action action;
    std::optional<QString> catalogue_id;
    std::optional<QString> reference_url;
    std::optional<QString> package_path;  // absolute, against /work/dir
};

TEST(CommandLine, PassesAndPrecedence) {
    const std::vector<LineCase> cases = {
        {"no arguments", {}, Action::None, {}, {}, {}},
        {"manage switch", {"--manage-extensions"}, Action::ShowInstalled, {}, {}, {}},
        {"switch wins over a catalogue link",
         {"appstream:org.gnome.Maps", "--manage-extensions"},
         Action::ShowInstalled,
         "org.gnome.Maps",
         {},
         {}},
        {"empty catalogue id acts as the switch",
         {"appstream:"},
         Action::ShowInstalled,
         "",
         {},
         {}},
        {"empty id after //", {"appstream://"}, Action::ShowInstalled, "", {}, {}},
        {"appstream:// link",
         {"appstream://org.gnome.Maps"},
         Action::ShowDetail,
         "org.gnome.Maps",
         {},
         {}},
        {"appstream: link",
         {"appstream:org.gnome.Maps"},
         Action::ShowDetail,
         "org.gnome.Maps",
         {},
         {}},
        {"repeated prefixes are all removed",
         {"appstream://appstream://appstream:////org.x.Y"},
         Action::ShowDetail,
         "org.x.Y",
         {},
         {}},
        {"first catalogue link counts",
         {"appstream:org.a.A", "appstream:org.b.B"},
         Action::ShowDetail,
         "org.a.A",
         {},
         {}},
        {"prefix is case-sensitive", {"AppStream:org.a.A"}, Action::None, {}, {}, {}},
        {"catalogue link wins over a reference",
         {"flatpak+https://h/x.flatpakref", "appstream:org.a.A"},
         Action::ShowDetail,
         "org.a.A",
         "https://h/x.flatpakref",
         {}},
        {"https reference",
         {"flatpak+https://h/x.flatpakref"},
         Action::OfferReference,
         {},
         "https://h/x.flatpakref",
         {}},
        {"http reference",
         {"flatpak+http://h/x.flatpakref"},
         Action::OfferReference,
         {},
         "http://h/x.flatpakref",
         {}},
        {"other reference schemes are ignored",
         {"flatpak+file:///x.flatpakref"},
         Action::None,
         {},
         {},
         {}},
        {"unknown options are ignored", {"--verbose", "-x", "foo"}, Action::None, {}, {}, {}},
        {"switch must match exactly", {"--manage-extensions=1"}, Action::None, {}, {}, {}},
        {"relative package file made absolute",
         {"./vlc_3.0.20-1_amd64.deb"},
         Action::None,
         {},
         {},
         "/work/dir/vlc_3.0.20-1_amd64.deb"},
        {"bare package file made absolute",
         {"vlc_3.0.20-1_amd64.deb"},
         Action::None,
         {},
         {},
         "/work/dir/vlc_3.0.20-1_amd64.deb"},
        {"absolute package file kept",
         {"/tmp/a/Foo.AppImage"},
         Action::None,
         {},
         {},
         "/tmp/a/Foo.AppImage"},
        {"first of two package files",
         {"/a/one.rpm", "/b/two.deb"},
         Action::None,
         {},
         {},
         "/a/one.rpm"},
        {"package file together with the switch",
         {"--manage-extensions", "/a/one.rpm"},
         Action::ShowInstalled,
         {},
         {},
         "/a/one.rpm"},
        {"package file together with a reference",
         {"/a/x.pkg.tar.zst", "flatpak+https://h/r"},
         Action::OfferReference,
         {},
         "https://h/r",
         "/a/x.pkg.tar.zst"},
    };
    // SCOPED_TRACE tags every failure inside the loop body with the case label, so a failing row
    // can be found without an index.
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.label);
        QStringList args = c.args;
        // The parser treats the first element as the program name and never takes it as a package
        // file, so each case's arguments are shifted behind one.
        args.prepend(QStringLiteral("/usr/bin/vorel-frontend"));
        // "/work/dir" is the base for relative package paths: "./vlc_3.0.20-1_amd64.deb" and the
        // bare "vlc_3.0.20-1_amd64.deb" both become "/work/dir/vlc_3.0.20-1_amd64.deb", while
        // "/tmp/a/Foo.AppImage" is kept as given.
        const CommandLine line = parse_command_line(args, QStringLiteral("/work/dir"));
        EXPECT_EQ(line.action(), c.action);
        EXPECT_EQ(line.catalogue_id, c.catalogue_id);
        EXPECT_EQ(line.reference_url, c.reference_url);
        // ASSERT rather than EXPECT, because when presence differs the dereference of package_file
        // just below would read a missing value.
        ASSERT_EQ(line.package_file.has_value(), c.package_path.has_value());
        if (c.package_path) {
            EXPECT_EQ(line.package_file->path, *c.package_path);
        }
    }
}

// file_name is the last path component, and is_appimage matches the extension in any case
// ("Foo.APPIMAGE" counts). The package names agree with the PkgNameFromFilename table below:
// "foo-1.2-3.x86_64.rpm" gives "foo", while "Foo.DEB" and "Foo.AppImage" come back whole.
TEST(CommandLine, PackageFileFields) {
    struct Case {
        QString arg;
        QString file_name;
        QString package_name;
        bool appimage;
    };
    const std::vector<Case> cases = {
        {"./vlc_3.0.20-1_amd64.deb", "vlc_3.0.20-1_amd64.deb", "vlc", false},
        {"/opt/Foo.AppImage", "Foo.AppImage", "Foo.AppImage", true},
        {"Foo.APPIMAGE", "Foo.APPIMAGE", "Foo.APPIMAGE", true},
        {"dl/Foo.DEB", "Foo.DEB", "Foo.DEB", false},
        {"/x/foo-1.2-3.x86_64.rpm", "foo-1.2-3.x86_64.rpm", "foo", false},
        {"/x/firefox-121.0-1-x86_64.pkg.tar.zst", "firefox-121.0-1-x86_64.pkg.tar.zst", "firefox",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg.toStdString());
        // The braced list builds the QStringList. "prog" fills the program-name slot, so c.arg is
        // the only argument read.
        const CommandLine line = parse_command_line({"prog", c.arg}, QStringLiteral("/w"));
        // Stops the case before the dereferences below when no package file was found.
        ASSERT_TRUE(line.package_file);
        EXPECT_EQ(line.package_file->file_name, c.file_name);
        EXPECT_EQ(line.package_file->package_name, c.package_name);
        EXPECT_EQ(line.package_file->is_appimage, c.appimage);
    }
}

// The program-name slot is never taken as a package file, even when it ends in ".deb". The manage
// switch is still matched there, so a one-element list holding only the switch sets manage.
TEST(CommandLine, ProgramNameIsNeverThePackageFile) {
    const CommandLine line = parse_command_line({"/tmp/run.deb"}, QStringLiteral("/w"));
    EXPECT_FALSE(line.package_file);
    // ...but the manage pass does look at it.
    EXPECT_TRUE(parse_command_line({"--manage-extensions"}, "/w").manage);
}

// arguments_from_argv keeps one entry per argv slot and turns an argument that fails to decode
// into an empty string, so later positions stay aligned. The parser then passes over the empty
// entry and takes the next file.
TEST(CommandLine, InvalidUtf8ArgumentsAreIgnored) {
    // The single byte \xe9 followed by "." is not a valid UTF-8 sequence, which is why this
    // argument cannot be decoded.
    std::string bad = "/tmp/caf\xe9.deb";
    std::string good = "/tmp/good.rpm";
    std::string prog = "vorel-frontend";
    // The argv pointers refer to the std::string buffers, which outlive the call. Non-const data()
    // is available since C++17.
    char* argv[] = {prog.data(), bad.data(), good.data()};
    const QStringList args = arguments_from_argv(3, argv);
    // A size of 3 shows the undecodable argument keeps its slot instead of being removed.
    ASSERT_EQ(args.size(), 3);
    EXPECT_TRUE(args[1].isEmpty());
    const CommandLine line = parse_command_line(args, "/w");
    ASSERT_TRUE(line.package_file);
    EXPECT_EQ(line.package_file->path, "/tmp/good.rpm");
}

TEST(Helpers, IsPkgFile) {
    const std::vector<std::pair<QString, bool>> cases = {
        {"a.deb", true},
        {"A.DEB", true},
        {"a.rpm", true},
        {"a.pkg.tar.xz", true},
        {"a.pkg.tar.zst", true},
        {"a.PKG.TAR.ZST", true},
        {"a.AppImage", true},
        {"a.tar.xz", false},
        {"a.deb.txt", false},
        {"deb", false},
        {"", false},
        {"a.zst", false},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(package_files::is_pkg_file(name), expected) << name.toStdString();
}

// Each format splits differently. For .deb, the part before the first underscore is kept
// ("_lead.deb" gives ""), and a name without one comes back whole with its extension. For
// .pkg.tar.*, "firefox-121.0-1-x86_64" gives "firefox", "foo--1-x" gives "foo-" and "1foo-2" gives
// "". Upper-case extensions are returned unchanged, while "Krita-5.2.AppImage" gives "Krita".
TEST(Helpers, PkgNameFromFilename) {
    const std::vector<std::pair<QString, QString>> cases = {
        {"vlc_3.0.20-1_amd64.deb", "vlc"},
        {"nounderscore.deb", "nounderscore.deb"},
        {"_lead.deb", ""},
        {"foo-1.2-3.x86_64.rpm", "foo"},
        {"google-chrome-stable-120.0-1.x86_64.rpm", "google-chrome-stable-120.0-1.x86_64"},
        {"-1.rpm", ""},
        {"foo-.rpm", "foo-"},
        {"foo.rpm", "foo"},
        {"firefox-121.0-1-x86_64.pkg.tar.zst", "firefox"},
        {"visual-studio-code-bin-1.85.0-1-x86_64.pkg.tar.zst", "visual-studio-code-bin"},
        {"foo--1-x.pkg.tar.xz", "foo-"},
        {"1foo-2.pkg.tar.zst", ""},
        {"nodigits-here.pkg.tar.xz", "nodigits-here"},
        {"Foo.DEB", "Foo.DEB"},
        {"Foo.RPM", "Foo.RPM"},
        {"Krita-5.2.AppImage", "Krita"},
    };
    // The file name is streamed into the failure message, since pair cases carry no label of their
    // own.
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(package_files::pkg_name_from_filename(name), expected) << name.toStdString();
}

// The reference is read as the daemon and libflatpak read it: a key file, group "[Flatpak Ref]".
TEST(Helpers, ParseFlatpakref) {
    using flatpakref::FlatpakRefInfo;
    // Expected values are title, name, url and unsigned_repository, in that order. An absent or
    // empty Title falls back to Name ("Name=a, Name=b, Title=" gives title "b"), and a repeated
    // key keeps its last value. Key names are case-sensitive, so "name" and "TITLE" are not read.
    // unsigned_repository is true only when a Url is present and GPGKey is missing or empty.
    const std::vector<std::pair<QString, FlatpakRefInfo>> cases = {
        {"[Flatpak Ref]\nName=org.gnome.Maps\nTitle=Maps\nUrl=https://dl.flathub.org/repo/\n",
         {"Maps", "org.gnome.Maps", "https://dl.flathub.org/repo/", true}},
        {"[Flatpak "
         "Ref]\r\nName=org.gnome.Maps\r\nUrl=https://x/\r\nGPGKey=mQINBFlD2sABEADsiUZUO\r\n",
         {"org.gnome.Maps", "org.gnome.Maps", "https://x/", false}},
        // Blanks around '=' and at the start of a value are no part of it, those at its end are.
        {"[Flatpak Ref]\n  Url=  spaced  \nGPGKey=\n", {"", "", "spaced  ", true}},
        {"[Flatpak Ref]\nName = org.x.App\nUrl\t=\thttps://x/\nGPGKey = mQINBFlD2sAB\n",
         {"org.x.App", "org.x.App", "https://x/", false}},
        {"[Flatpak Ref]\nName=a\nName=b\nTitle=", {"b", "b", "", false}},
        {"[Flatpak Ref]\nname=lower\nTITLE=upper", {"", "", "", false}},
        {"[Flatpak Ref]\nTitle=T", {"T", "", "", false}},
        // A key in another group is not the reference's: this repository comes without one.
        {"[Flatpak Ref]\nUrl=https://x/\n[Other]\nGPGKey=mQINBFlD2sAB\n",
         {"", "", "https://x/", true}},
        // A key without a repository to check: nothing is unsigned.
        {"[Flatpak Ref]\nGPGKey=abc", {"", "", "", false}},
        {"", {"", "", "", false}},
        // What the key-file reader refuses shows nothing: keys before any group, a line that is
        // no key.
        {"Name=org.x.App\nUrl=https://x/\n", {"", "", "", false}},
        {"[Flatpak Ref]\nName=org.x.App\nUrl=https://x/\n<html>\n", {"", "", "", false}},
    };
    // The loop compares the four fields one by one, so only these fields are pinned. SCOPED_TRACE
    // prints the raw text of a failing case.
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text.toStdString());
        const FlatpakRefInfo info = flatpakref::parse_flatpakref(text);
        EXPECT_EQ(info.title, expected.title);
        EXPECT_EQ(info.name, expected.name);
        EXPECT_EQ(info.url, expected.url);
        EXPECT_EQ(info.unsigned_repository, expected.unsigned_repository);
    }
}

// Only http and https links with something after "://" are openable, and the scheme is matched in
// any case. The text must begin with the scheme, so a leading blank or dash fails. A plain path, a
// bare host and file, ftp and javascript links also fail.
TEST(Helpers, OpenableUrls) {
    const std::vector<std::pair<QString, bool>> cases = {
        {"https://example.org/app", true},
        {"http://example.org", true},
        {"HTTPS://example.org", true},
        {"", false},
        {"file:///etc/passwd", false},
        {"/etc/passwd", false},
        {"--help", false},
        {"-https://x.org", false},
        {" https://x.org", false},
        {"https://", false},
        {"javascript:alert(1)", false},
        {"ftp://example.org", false},
        {"example.org", false},
    };
    // The link text is attached to the failure message so a failing row is identifiable.
    for (const auto& [link, expected] : cases)
        EXPECT_EQ(web_links::is_openable_url(link), expected) << link.toStdString();
}

}  // namespace
}  // namespace vorel::frontend
