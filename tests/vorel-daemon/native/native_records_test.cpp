// The pure parts of the native source: families and guessed names, the ".info" record and its
// readers, the container list, the export log and which names from a container are accepted.
#include <gtest/gtest.h>

#include "vorel-daemon/providers/native/container_list.h"
#include "vorel-daemon/providers/native/export_log.h"
#include "vorel-daemon/providers/native/family.h"
#include "vorel-daemon/providers/native/record.h"
#include "vorel-daemon/support/safe_name.h"

namespace vorel::daemon::providers {
namespace {

TEST(NativeFamily, FileNamesGiveFamilyAndGuessedName) {
    struct Case {
        const char* file;
        std::optional<PkgType> type;
        const char* guessed;
    };
    const Case cases[] = {
        {"hello_2.10-3_amd64.deb", PkgType::Deb, "hello"},
        {"hello.deb", PkgType::Deb, "hello.deb"},
        {"firefox-128.0-1.x86_64.rpm", PkgType::Rpm, "firefox"},
        {"google-chrome-stable-120.0.rpm", PkgType::Rpm, "google-chrome-stable-120.0"},
        {"-1.0.rpm", PkgType::Rpm, ""},
        {"tool-.rpm", PkgType::Rpm, "tool-"},
        {"yay-12.3.5-1-x86_64.pkg.tar.zst", PkgType::Pacman, "yay"},
        {"yay-git-r1.pkg.tar.xz", PkgType::Pacman, "yay-git-r1"},
        {"hello.DEB", std::nullopt, ""},
        {"hello.pkg.tar.gz", std::nullopt, ""},
        {"distrobox:vorel-debian:hello:deb", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto family = family_of_file_name(c.file);
        ASSERT_EQ(family.has_value(), c.type.has_value());
        if (!family)
            continue;
        EXPECT_EQ(family->type, *c.type);
        EXPECT_EQ(guessed_name(c.file, family->type), c.guessed);
    }
    EXPECT_EQ(family_of_file_name("a.pkg.tar.xz")->suffix, ".pkg.tar.xz");
    EXPECT_EQ(container_name(PkgType::Deb), "vorel-debian");
    EXPECT_EQ(container_name(PkgType::Rpm), "vorel-fedora");
    EXPECT_EQ(container_name(PkgType::Pacman), "vorel-arch");
}

TEST(NativeRecord, ParseInfoFollowsTheReaderRules) {
    const std::string hello =
        "GUESSED_NAME=hello\nREAL_NAME=hello-bin\nPKG_TYPE=deb\nCONTAINER=vorel-debian\n"
        "EXPORTED_APPS=\nEXPORTED_BINS=\n";
    auto p = parse_info(hello);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->id, "distrobox:vorel-debian:hello:deb");
    EXPECT_EQ(p->name, "hello-bin");
    EXPECT_EQ(p->version, "");
    EXPECT_EQ(p->description, "Installed in Debian container (vorel-debian)");
    EXPECT_EQ(p->provider, Provider::Distrobox);
    EXPECT_TRUE(p->installed);
    EXPECT_FALSE(p->icon_url);
    EXPECT_FALSE(p->remote);
    EXPECT_TRUE(p->screenshots.empty());

    struct Case {
        const char* text;
        const char* id;  // nullptr: not a package
        const char* name;
        const char* description;
    };
    const Case cases[] = {
        {"GUESSED_NAME=hello\nREAL_NAME=\nPKG_TYPE=deb\nCONTAINER=vorel-debian\n",
         "distrobox:vorel-debian:hello:deb", "hello",
         "Installed in Debian container (vorel-debian)"},
        {"GUESSED_NAME=hello\nPKG_TYPE=deb\n", nullptr, "", ""},
        {"GUESSED_NAME=\nPKG_TYPE=deb\nCONTAINER=vorel-debian\n", nullptr, "", ""},
        {"GUESSED_NAME=x\nPKG_TYPE=snap\nCONTAINER=c1\n", "distrobox:c1:x:snap", "x",
         "Installed in container (c1)"},
        {"GUESSED_NAME=x\nCONTAINER=c1\n", "distrobox:c1:x:", "x", "Installed in container (c1)"},
        {"GUESSED_NAME=x\nREAL_NAME=a=b\nPKG_TYPE=rpm\nCONTAINER=vorel-fedora",
         "distrobox:vorel-fedora:x:rpm", "a=b", "Installed in Fedora container (vorel-fedora)"},
        {"GUESSED_NAME=x\nreal_name=lower\nREAL_NAME =blank\nCONTAINER=c\nPKG_TYPE=pacman\n",
         "distrobox:c:x:pacman", "x", "Installed in Arch container (c)"},
        {"GUESSED_NAME=x\r\nREAL_NAME=y\r\nPKG_TYPE=deb\r\nCONTAINER=c\r\n", "distrobox:c:x:deb",
         "y", "Installed in Debian container (c)"},
        {"GUESSED_NAME=x\nCONTAINER=first\nPKG_TYPE=deb\nCONTAINER=second\n",
         "distrobox:second:x:deb", "x", "Installed in Debian container (second)"},
        {" GUESSED_NAME=x\nCONTAINER=c\n", nullptr, "", ""},
        // Names that become the record's path again on removal: no control characters.
        {"GUESSED_NAME=he\tllo\nCONTAINER=c\n", nullptr, "", ""},
        {"GUESSED_NAME=hello\nCONTAINER=c\x1b[2J\n", nullptr, "", ""},
        {"GUESSED_NAME=hel\x7flo\nCONTAINER=c\n", nullptr, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto package = parse_info(c.text);
        ASSERT_EQ(package.has_value(), c.id != nullptr);
        if (!package)
            continue;
        EXPECT_EQ(package->id, c.id);
        EXPECT_EQ(package->name, c.name);
        EXPECT_EQ(package->description, c.description);
    }
}

TEST(NativeRecord, NulInANameIsNotAPackage) {
    using namespace std::string_view_literals;
    EXPECT_FALSE(parse_info("GUESSED_NAME=hello\0x\nCONTAINER=c\n"sv));
    EXPECT_FALSE(parse_info("GUESSED_NAME=hello\nCONTAINER=c\0\n"sv));
    // Elsewhere in the record it does no harm to the package's id.
    EXPECT_TRUE(parse_info("GUESSED_NAME=hello\nCONTAINER=c\nEXPORTED_APPS=\0\n"sv));
}

// The lines that mark a record unfinished come after every other line and go again without a
// trace; the record reads as the one it was written over, for the package reader and the keys
// the removal reads.
TEST(NativeRecord, UnfinishedLinesComeAndGoWithoutTouchingTheRest) {
    const std::string text =
        "GUESSED_NAME=hello\nREAL_NAME=hello-bin\nPKG_TYPE=deb\nCONTAINER=vorel-debian\n"
        "EXPORTED_APPS=a b\nEXPORTED_BINS=hello\nFORMAT=2\n";
    const std::string work = ".vorel-distrobox-0123456789abcdef0123456789abcdef";
    const std::string marked = with_unfinished(text, Unfinished::Install, work);
    EXPECT_EQ(marked, text + "UNFINISHED=install\nWORK=" + work + "\n");
    EXPECT_EQ(unfinished_of(marked), Unfinished::Install);
    EXPECT_EQ(work_of(marked), work);
    EXPECT_EQ(unfinished_of(text), Unfinished::No);
    EXPECT_EQ(without_unfinished(marked), text);
    ASSERT_TRUE(parse_info(marked));
    EXPECT_EQ(parse_info(marked)->id, parse_info(text)->id);
    EXPECT_EQ(parse_info(marked)->name, "hello-bin");
    for (const char* key : {"REAL_NAME", "EXPORTED_APPS", "EXPORTED_BINS", "FORMAT"})
        EXPECT_EQ(record_value(marked, key), record_value(text, key)) << key;
    // Marked again, for another change: one mark, the last one.
    const std::string again = with_unfinished(marked, Unfinished::Remove, work);
    EXPECT_EQ(again, text + "UNFINISHED=remove\nWORK=" + work + "\n");
    EXPECT_EQ(unfinished_of(with_unfinished(text, Unfinished::InstallNew, work)),
              Unfinished::InstallNew);
    EXPECT_EQ(unfinished_of(text + "UNFINISHED=later\n"), Unfinished::No);
}

TEST(NativeRecord, TextRoundTripsThroughTheReaders) {
    NativeRecord r{"hello", "hello-bin", "deb", "vorel-debian", {"a", "b"}, {"hello"}};
    const std::string text = record_text(r);
    EXPECT_EQ(text,
              "GUESSED_NAME=hello\nREAL_NAME=hello-bin\nPKG_TYPE=deb\nCONTAINER=vorel-debian\n"
              "EXPORTED_APPS=a b\nEXPORTED_BINS=hello\nFORMAT=2\n");
    EXPECT_EQ(record_value(text, "EXPORTED_APPS"), "a b");
    EXPECT_EQ(record_value(text, "EXPORTED"), std::nullopt);
    EXPECT_EQ(record_file_name("vorel-debian", "hello"), "vorel-debian___hello.info");
    EXPECT_FALSE(real_name_unknown(text));
    EXPECT_TRUE(has_record_format(text));
    EXPECT_FALSE(has_record_format("GUESSED_NAME=hello\nEXPORTED_BINS=hello\n"));

    // A package whose name in the container is unknown: an empty REAL_NAME, which readers that
    // know nothing of the seventh line hand to the package manager, which refuses it.
    NativeRecord unknown{"tool", "", "deb", "vorel-debian", {}, {"ok"}, true};
    const std::string unknown_text = record_text(unknown);
    EXPECT_EQ(unknown_text,
              "GUESSED_NAME=tool\nREAL_NAME=\nPKG_TYPE=deb\nCONTAINER=vorel-debian\n"
              "EXPORTED_APPS=\nEXPORTED_BINS=ok\nFORMAT=2\nREAL_NAME_UNKNOWN=1\n");
    EXPECT_TRUE(real_name_unknown(unknown_text));
    EXPECT_FALSE(real_name_unknown("REAL_NAME_UNKNOWN=0\n"));
    auto listed = parse_info(unknown_text);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->name, "tool");
}

TEST(ContainerList, SecondColumnTrimmedAndExact) {
    const std::string out =
        "ID           | NAME                 | STATUS             | IMAGE\n"
        "0123456789ab | vorel-fedora         | Exited (0) 2 days  | registry/fedora:43\r\n"
        "vorel-arch\n"
        "abc |vorel-debian-old| Up | x\n";
    EXPECT_TRUE(list_shows_container(out, "vorel-fedora"));
    EXPECT_FALSE(list_shows_container(out, "vorel-arch"));  // no '|' on its line
    EXPECT_FALSE(list_shows_container(out, "vorel-debian"));
    EXPECT_TRUE(list_shows_container(out, "vorel-debian-old"));
    EXPECT_FALSE(list_shows_container(out, "Vorel-Fedora"));
    EXPECT_TRUE(list_shows_container("x|vorel-arch", "vorel-arch"));
    EXPECT_FALSE(list_shows_container("", "vorel-arch"));
}

TEST(ExportLog, ReadsNamesAndDropsUnsafeOnes) {
    auto log = read_export_log(
        "installing:hello-tools\npkgname:first\npkgname:hello-tools\napp:org.example.Hello\r\n"
        "bin:hello\nnoise\napp:\nbin:g++\ndone\n",
        "hello");
    EXPECT_EQ(log.reported_name, "hello-tools");
    EXPECT_EQ(log.apps, (std::vector<std::string>{"org.example.Hello", ""}));
    EXPECT_EQ(log.bins, (std::vector<std::string>{"hello", "g++"}));

    EXPECT_FALSE(log.name_unknown);
    EXPECT_TRUE(log.installed);
    EXPECT_TRUE(log.finished);
    EXPECT_FALSE(log.unexported);
    EXPECT_TRUE(read_export_log("pkgname:tool\nunexported:\n", "tool").unexported);
    // A script that ended early: its exports are not all made; the name logged before the
    // package manager started stands for the package until the package manager reports one.
    const auto early = read_export_log("installing:tool-bin\napp:tool\n", "tool");
    EXPECT_FALSE(early.installed);
    EXPECT_EQ(early.installing, "tool-bin");
    EXPECT_EQ(early.reported_name, "tool-bin");
    EXPECT_TRUE(early.unexported);
    EXPECT_EQ(early.unexported_cause, "interrupted");
    EXPECT_EQ(early.apps, std::vector<std::string>{"tool"});
    EXPECT_EQ(read_export_log("installing:a b\n", "tool").reported_name, "tool");
    EXPECT_EQ(read_export_log("", "guess").reported_name, "guess");
    EXPECT_EQ(read_export_log("pkgname:\n", "guess").reported_name, "");
    EXPECT_FALSE(read_export_log("pkgname:\n", "guess").name_unknown);

    // Names the container could use to reach outside the exports or into a command line. The
    // package's name is then unknown, never the guessed one (another package, perhaps).
    auto hostile = read_export_log(
        "pkgname:$(touch x)\napp:../../.bashrc\napp:a b\nbin:..\nbin:-rf\nbin:x;y\nbin:ok\n",
        "guess");
    EXPECT_EQ(hostile.reported_name, "");
    EXPECT_TRUE(hostile.name_unknown);
    EXPECT_TRUE(hostile.apps.empty());
    EXPECT_EQ(hostile.bins, std::vector<std::string>{"ok"});

    // The last "pkgname:" line counts, a usable one after an unusable one included; bytes that
    // are not text, NULs and other control characters make a name unusable.
    using namespace std::string_view_literals;
    for (const std::string_view unusable :
         {"pkgname:t\xffool\n"sv, "pkgname:a\0b\n"sv, "pkgname:a\tb\n"sv, "pkgname:a\x1b[2Jb\n"sv,
          "pkgname:good\npkgname:a b\n"sv}) {
        auto log = read_export_log(unusable, "guess");
        EXPECT_TRUE(log.name_unknown) << unusable;
        EXPECT_EQ(log.reported_name, "");
    }
    auto recovered = read_export_log("pkgname:a b\npkgname:good\n", "guess");
    EXPECT_FALSE(recovered.name_unknown);
    EXPECT_EQ(recovered.reported_name, "good");
    const auto with_nuls = read_export_log("app:a\0b\nbin:c\0d\n"sv, "g");
    EXPECT_TRUE(with_nuls.apps.empty());
    EXPECT_TRUE(with_nuls.bins.empty());
}

TEST(SafeName, OnlyPlainSingleComponents) {
    for (const char* ok : {"hello", "org.example.Hello", "g++", "lib_x-1.2", "a@b", ".hidden"})
        EXPECT_TRUE(is_safe_name(ok)) << ok;
    for (const char* bad : {"", ".", "..", "a/b", "-x", "a b", "$(x)", "`x`", "a;b", "a\nb", "a'b",
                            "a\"b", "caf\xc3\xa9"})
        EXPECT_FALSE(is_safe_name(bad)) << bad;
}

}  // namespace
}  // namespace vorel::daemon::providers
