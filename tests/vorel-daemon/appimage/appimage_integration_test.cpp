// Integrating fake AppImages into a temporary home: the record and desktop entry bytes, icon
// choice and placement, the refresh programs, unpacking failures, and the clean-up.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoroTask>

#include "tests/vorel-daemon/appimage/appimage_fixture.h"
#include "vorel-daemon/providers/appimage/appimage.h"

namespace vorel::test {
namespace {

namespace fs = std::filesystem;
using daemon::providers::AppImageMeta;
using daemon::providers::AppImageProvider;

// Drives AppImageProvider against fake AppImages that AppImageWorld writes into a temporary home,
// blocking on each coroutine with QCoro::waitFor so every test runs straight through. A test
// writes a tree, calls process or cleanup through the fixture, then checks the exact bytes of the
// .info record and the vorel-appimage-<stem>.desktop entry, the icon copies in the data and
// hicolor folders, the refresh programs that tool_calls recorded, and what is left in the
// temporary folder. kTool is the full tree most tests share: a desktop entry with version and
// update information, an AppStream summary, three icons of rising size and a .DirIcon.
const FakeTree kTool = {
    {"tool.desktop",
     "[Desktop Entry]\nType=Application\nName=Tool App\nExec=AppRun\nIcon=tool\n"
     "Categories=Graphics;\nX-AppImage-Version=2.3.1\n"
     "X-AppImage-Update-Information=gh-releases-zsync|o|tool|latest|Tool-*.zsync\n"},
    {"usr/share/metainfo/org.example.Tool.metainfo.xml",
     "<component><summary>Draws pictures</summary></component>"},
    {"tool.png", std::string(4000, 'p')},
    {"usr/share/icons/hicolor/256x256/apps/tool.png", std::string(40000, 'P')},
    {"usr/share/icons/hicolor/scalable/apps/tool.svg", std::string(90000, 's')},
    {".DirIcon", "->tool.png"},
};

// Standard input that stays open and silent while held, as a terminal nobody types into.
class SilentInput {
public:
    // Duplicates the real stdin first so the destructor can put it back, then swaps a pipe's read
    // end onto fd 0; the write end stays open in this process, so a read from stdin blocks instead
    // of seeing end of file.
    SilentInput() : saved_(::dup(STDIN_FILENO)) {
        // If pipe fails, pipe_ keeps -1 and the dup2 below fails without touching stdin.
        EXPECT_EQ(::pipe(pipe_), 0);
        ::dup2(pipe_[0], STDIN_FILENO);
    }
    // Puts the saved descriptor back on fd 0 before closing anything, so stdin never stays on the
    // pipe once the object is gone.
    ~SilentInput() {
        ::dup2(saved_, STDIN_FILENO);
        for (int fd : {saved_, pipe_[0], pipe_[1]})
            ::close(fd);
    }
    // Copying is deleted because two copies would restore and close the same three descriptors
    // twice.
    SilentInput(const SilentInput&) = delete;
    SilentInput& operator=(const SilentInput&) = delete;

private:
    // Duplicate of the original stdin, taken at construction.
    int saved_;
    // Read and write ends of the pipe; -1 until pipe() fills them.
    int pipe_[2] = {-1, -1};
};

// Whether the process has ended (a zombie nobody has collected yet counts as ended).
bool process_ended(pid_t pid) {
    // An empty read means the /proc entry is gone, so the process has been reaped.
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    // The command name sits in parentheses and may itself hold ')' or spaces, so the last ')' is
    // searched for; the state letter comes one space after it.
    const auto close = stat.rfind(')');
    // For "42 (sleep) Z 1 ...", close is the ')' and close + 2 is 'Z', so a zombie counts as
    // ended.
    return stat.empty() || (close != std::string::npos && stat.substr(close + 2, 1) == "Z");
}

// Helpers wrap the provider's coroutines in QCoro::waitFor so the tests read like plain calls.
class AppImageIntegration : public ::testing::Test {
protected:
    // Temporary home and its folders; it also records the refresh programs that run and counts
    // extractions.
    AppImageWorld world;
    AppImageProvider provider;  // made after the world: it reads HOME

    // Returns the provider's result unchanged, so tests can check a failure by its text.
    Result<void> process(const fs::path& path, const std::string& stem) {
        return QCoro::waitFor(provider.process_appimage(path, stem));
    }
    // Drops whatever cleanup_stem returns; tests check its effects on disk instead.
    void cleanup(const std::string& stem) { QCoro::waitFor(provider.cleanup_stem(stem)); }
    // On a failed listing it records the failure and returns an empty list, so the caller's size
    // checks fail and no value() of a failed result is read.
    std::vector<Package> listed() {
        auto r = QCoro::waitFor(provider.list_installed());
        EXPECT_TRUE(r.ok());
        return r.ok() ? r.value() : std::vector<Package>{};
    }
    // Expected arguments of gtk-update-icon-cache: -f, then -t with the hicolor folder.
    std::string hicolor_tool() const { return "-f -t " + world.hicolor().string(); }
};

// Full integration of kTool under the stem Tool-2.3.1: the record, the rebuilt entry, the icon
// copies, the executable mode, both refresh calls, and then the listing and the lookup by id.
TEST_F(AppImageIntegration, WritesRecordEntryAndIcons) {
    const fs::path file = world.appimages() / "Tool-2.3.1.AppImage";
    world.write_appimage(file, kTool);
    ASSERT_TRUE(process(file, "Tool-2.3.1").ok());

    // The data-folder icon copy takes the stem as its name and keeps the source's extension.
    const fs::path icon_copy = world.data() / "icons/Tool-2.3.1.png";
    // Record keys come in a fixed order; NAME and VERSION come from the desktop entry, DESCRIPTION
    // from the metainfo summary, UPDATE_INFO from X-AppImage-Update-Information.
    EXPECT_EQ(read_file(world.data() / "Tool-2.3.1.info"),
              "STEM=Tool-2.3.1\nNAME=Tool App\nVERSION=2.3.1\nDESCRIPTION=Draws pictures\n"
              "PATH=" +
                  file.string() +
                  "\n"
                  "UPDATE_INFO=gh-releases-zsync|o|tool|latest|Tool-*.zsync\n"
                  "ICON_PATH=" +
                  icon_copy.string() + "\n");
    // The entry is rebuilt rather than copied: Exec and X-AppImage-Path point at the AppImage,
    // Icon names the themed copy, Comment is the summary, and X-AppImage-Version turns into
    // Version.
    EXPECT_EQ(read_file(world.applications() / "vorel-appimage-Tool-2.3.1.desktop"),
              "[Desktop Entry]\nType=Application\nName=Tool App\nComment=Draws pictures\n"
              "Exec=" +
                  file.string() +
                  "\nIcon=vorel-appimage-Tool-2.3.1\n"
                  "Categories=Graphics;\nVersion=2.3.1\nX-AppImage-Path=" +
                  file.string() +
                  "\n"
                  "X-AppImage-Update-Information=gh-releases-zsync|o|tool|latest|Tool-*.zsync\n");
    // The heaviest PNG, not the heavier SVG, copied twice.
    EXPECT_EQ(read_file(icon_copy), std::string(40000, 'P'));
    // The themed copy goes under the size folder the chosen PNG came from (256x256) and carries
    // the vorel-appimage- prefix.
    EXPECT_EQ(read_file(world.hicolor() / "256x256/apps/vorel-appimage-Tool-2.3.1.png"),
              std::string(40000, 'P'));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // Masking with 07777 keeps only the permission bits and drops the file-type bits.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    // The icon cache is refreshed before the desktop database, and both are compared in call
    // order.
    EXPECT_EQ(world.tool_calls(), (std::vector<std::string>{
                                      "gtk-update-icon-cache " + hicolor_tool(),
                                      "update-desktop-database " + world.applications().string()}));
    // Nothing of the unpacking stays behind in the temporary folder.
    EXPECT_EQ(names_in(world.tmp()), std::vector<std::string>{});

    const auto packages = listed();
    ASSERT_EQ(packages.size(), 1u);
    // A package id is the stem with appimage: in front of it.
    EXPECT_EQ(packages[0].id, "appimage:Tool-2.3.1");
    EXPECT_EQ(packages[0].name, "Tool App");
    EXPECT_TRUE(packages[0].installed);
    // icon_url is the data-folder copy, not the themed icon.
    EXPECT_EQ(packages[0].icon_url, icon_copy.string());
    // The result holds an optional, so the test checks both that the call worked and that a value
    // is present.
    auto info = QCoro::waitFor(provider.get_app_info("appimage:Tool-2.3.1"));
    ASSERT_TRUE(info.ok() && info.value());
    EXPECT_EQ(info.value()->name, "Tool App");
}

// An SVG-only tree gets its themed icon under scalable/apps; a tree without an icon gets the
// generic icon name, the Utility category, an empty ICON_PATH and no icon cache refresh.
TEST_F(AppImageIntegration, SvgIconGoesUnderScalableAndNoIconMeansTheGenericOne) {
    world.write_appimage(world.appimages() / "Vec.AppImage",
                         {{"v.desktop", "[Desktop Entry]\nName=Vec\n"}, {"v.svg", "<svg/>"}});
    ASSERT_TRUE(process(world.appimages() / "Vec.AppImage", "Vec").ok());
    EXPECT_TRUE(fs::exists(world.hicolor() / "scalable/apps/vorel-appimage-Vec.svg"));
    EXPECT_TRUE(fs::exists(world.data() / "icons/Vec.svg"));

    // Clears the recorded calls so the second integration's calls are compared on their own.
    world.clear_tool_calls();
    world.write_appimage(world.appimages() / "Bare.AppImage",
                         {{"b.desktop", "[Desktop Entry]\nName=Bare\n"}});
    ASSERT_TRUE(process(world.appimages() / "Bare.AppImage", "Bare").ok());
    const std::string entry = read_file(world.applications() / "vorel-appimage-Bare.desktop");
    // The generic icon and the default category sit next to each other with nothing in between.
    EXPECT_NE(entry.find("\nIcon=application-x-executable\nCategories=Utility;\n"),
              std::string::npos)
        << entry;
    // ICON_PATH is still written, empty, so the record keeps its full set of keys.
    EXPECT_NE(read_file(world.data() / "Bare.info").find("\nICON_PATH=\n"), std::string::npos);
    // No themed icon: only the desktop database is refreshed.
    EXPECT_EQ(world.tool_calls(),
              std::vector<std::string>{"update-desktop-database " + world.applications().string()});
}

// When the themed copy cannot be made, the entry's Icon holds the absolute path of the data-folder
// copy instead of a theme name.
TEST_F(AppImageIntegration, IconThemeFolderBlockedFallsBackToTheCopyPath) {
    // A regular file at ~/.local/share/icons makes it impossible to create hicolor beneath it.
    write_file(world.home() / ".local/share/icons", "a file in the way");
    world.write_appimage(world.appimages() / "Tool.AppImage", kTool);
    ASSERT_TRUE(process(world.appimages() / "Tool.AppImage", "Tool").ok());
    const std::string entry = read_file(world.applications() / "vorel-appimage-Tool.desktop");
    EXPECT_NE(entry.find("\nIcon=" + (world.data() / "icons/Tool.png").string() + "\n"),
              std::string::npos)
        << entry;
}

// When extraction exits 1, process still succeeds and writes a record built from the file name
// alone.
TEST_F(AppImageIntegration, UnpackFailureStillWritesARecordFromTheFileName) {
    const fs::path file = world.appimages() / "Tool_v2-x86_64.AppImage";
    // exit_code makes the fake AppImage's extraction fail.
    world.write_appimage(file, kTool, /*exit_code=*/1);
    ASSERT_TRUE(process(file, "Tool_v2-x86_64").ok());
    // NAME comes from the file name (Tool_v2-x86_64 gives Tool), and every metadata field is
    // empty.
    EXPECT_EQ(read_file(world.data() / "Tool_v2-x86_64.info"),
              "STEM=Tool_v2-x86_64\nNAME=Tool\nVERSION=\nDESCRIPTION=\nPATH=" + file.string() +
                  "\nUPDATE_INFO=\nICON_PATH=\n");
    // No unpacking folder is left behind, and no icon copy is made.
    EXPECT_EQ(names_in(world.tmp()), std::vector<std::string>{});
    EXPECT_EQ(names_in(world.data() / "icons"), std::vector<std::string>{});
}

// An extraction that hangs and has a background child is stopped after the configured limit:
// process fails, nothing is written, and the child ends too.
TEST_F(AppImageIntegration, UnpackingThatHangsIsStoppedAndSkipped) {
    // A one-second limit keeps the test short; the error text repeats it.
    world.env().set("VOREL_APPIMAGE_EXTRACT_TIMEOUT", "1");
    // It has started a process of its own, as an AppImage's runtime may: both are stopped.
    const fs::path file = world.appimages() / "Hang.AppImage";
    const fs::path pid_file = world.root() / "sleeper.pid";
    // The script makes the unpacking folder, starts sleep in the background, writes its pid and
    // then waits on it, so it never exits by itself.
    write_file(file, "#!/bin/sh\nmkdir squashfs-root\nsleep 600 &\necho $! > '" +
                         pid_file.string() + "'\nwait\n");
    const Result<void> outcome = process(file, "Hang");
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().to_string(),
              "Provider error: Unpacking the AppImage took longer than 1 s");
    EXPECT_FALSE(fs::exists(world.data() / "Hang.info"));
    EXPECT_FALSE(fs::exists(world.applications() / "vorel-appimage-Hang.desktop"));
    EXPECT_EQ(names_in(world.tmp()), std::vector<std::string>{});
    // The script writes the pid before its wait, so the file holds the sleeper's pid by now.
    const pid_t sleeper = std::stoi(read_file(pid_file));
    // Polls up to 500 times at 10 ms, about 5 s, because the child may not end at once.
    for (int i = 0; i < 500 && !process_ended(sleeper); ++i)
        ::usleep(10000);
    EXPECT_TRUE(process_ended(sleeper));
}

// With stdin held open and silent, a script that reads stdin must not stall the integration: full
// metadata within the 10 s limit shows that the read did not wait on the held pipe.
TEST_F(AppImageIntegration, UnpackingReadsNothingFromTheDaemonsInput) {
    world.env().set("VOREL_APPIMAGE_EXTRACT_TIMEOUT", "10");
    SilentInput held;
    const fs::path file = world.appimages() / "Asks.AppImage";
    std::string script = world.script_for(world.make_tree(kTool));
    // Inserts the read right after the first line, so it runs before any unpacking.
    script.insert(script.find('\n') + 1, "read -r answer\n");
    write_file(file, script);
    ASSERT_TRUE(process(file, "Asks").ok());
    EXPECT_NE(read_file(world.data() / "Asks.info").find("\nNAME=Tool App\n"), std::string::npos);
}

// A path with a space gets a quoted Exec while X-AppImage-Path stays bare; processing again
// rewrites the record from scratch and reproduces the same entry bytes.
TEST_F(AppImageIntegration, AppImageWithSpaceAndRewriteDropsGitHubLine) {
    const fs::path file = world.appimages() / "My Tool.AppImage";
    world.write_appimage(file, kTool);
    ASSERT_TRUE(process(file, "My Tool").ok());
    const std::string entry = read_file(world.applications() / "vorel-appimage-My Tool.desktop");
    EXPECT_NE(entry.find("\nExec=\"" + file.string() + "\"\n"), std::string::npos);
    EXPECT_NE(entry.find("\nX-AppImage-Path=" + file.string() + "\n"), std::string::npos);

    const fs::path record = world.data() / "My Tool.info";
    const std::string first = read_file(record);
    // Appends a key that this integration does not write.
    write_file(record, first + "GITHUB_REPO=o/tool\n");
    ASSERT_TRUE(process(file, "My Tool").ok());
    // After the second run the record equals the first one, so the appended GITHUB_REPO line is
    // gone.
    EXPECT_EQ(read_file(record), first);
    EXPECT_EQ(read_file(world.applications() / "vorel-appimage-My Tool.desktop"), entry);
}

// Execute bits are added only for the classes that can already read, and for a link in the folder
// it is the target's mode that changes; for example 0640 has owner and group readers, so it
// becomes 0750.
TEST_F(AppImageIntegration, MakingItRunnableNeverWidensWhoMayReadIt) {
    const struct {
        const char* what;
        bool linked;  // a link in the folder to a file elsewhere, else the file itself
        mode_t before;
        mode_t after;
    } cases[] = {
        {"a private file linked into the folder", true, 0700, 0700},
        {"a private file without execute permission", true, 0600, 0700},
        {"a download in the folder", false, 0644, 0755},
        {"a file only its group may read", false, 0640, 0750},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The counter gives each case its own stem (Tool1 to Tool4), so the records and entries do
        // not collide.
        const std::string stem = "Tool" + std::to_string(++n);
        const fs::path in_folder = world.appimages() / (stem + ".AppImage");
        // In linked cases the real file lives under private and only a link sits in the appimages
        // folder.
        const fs::path file = c.linked ? world.home() / "private" / stem : in_folder;
        world.write_appimage(file, kTool);
        ASSERT_EQ(::chmod(file.c_str(), c.before), 0);
        if (c.linked) {
            fs::create_directories(world.appimages());
            // create_symlink takes the target first: the folder entry points at the private file.
            fs::create_symlink(file, in_folder);
        }
        ASSERT_TRUE(process(in_folder, stem).ok());
        struct stat st {};
        // Checks the real file, which in linked cases is the link's target.
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.after) << std::oct << (st.st_mode & 07777);
        // It could run: what it unpacked is in the record.
        EXPECT_NE(read_file(world.data() / (stem + ".info")).find("\nNAME=Tool App\n"),
                  std::string::npos);
    }
}

// A file where the data folder belongs makes process fail with the system error text, before any
// extraction or desktop entry.
TEST_F(AppImageIntegration, BlockedDataFolderIsAProviderErrorAndWritesNothing) {
    // A regular file at ~/.local/share/vorel blocks creating the data folder beneath it.
    write_file(world.home() / ".local/share/vorel", "in the way");
    world.write_appimage(world.appimages() / "Tool.AppImage", kTool);
    const auto r = process(world.appimages() / "Tool.AppImage", "Tool");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().to_string(), "Provider error: Not a directory (os error 20)");
    // Zero extractions shows that the folder check comes before unpacking.
    EXPECT_EQ(world.extractions(), 0);
    EXPECT_EQ(names_in(world.applications()), std::vector<std::string>{});
}

// Paths and stems that could break the line-based record are refused before any extraction.
TEST_F(AppImageIntegration, ForgedNamesAreRefused) {
    // A line break in the path would start a record line of its own.
    const fs::path dir = world.root() / "odd\ndir";
    world.write_appimage(dir / "Tool.AppImage", kTool);
    const auto r = process(dir / "Tool.AppImage", "Tool");
    ASSERT_FALSE(r.ok());
    // The message prints the line break as a space, so the message stays on one line.
    EXPECT_EQ(r.error().to_string(), "Provider error: Not an AppImage path: " +
                                         (world.root() / "odd dir").string() + "/Tool.AppImage");
    // A stem that holds '/' is refused as well.
    EXPECT_FALSE(process(world.appimages() / "x.AppImage", "a/b").ok());
    EXPECT_EQ(world.extractions(), 0);
    EXPECT_EQ(names_in(world.data()), std::vector<std::string>{});
}

// Line breaks and key-like text in the metadata add no lines to the record or the entry, and
// cleanup still removes only the icon inside the store.
TEST_F(AppImageIntegration, MetadataCannotForgeRecordKeys) {
    world.write_appimage(
        world.appimages() / "Evil.AppImage",
        {{"e.desktop", "[Desktop Entry]\nName=Evil\n"},
         {"usr/share/metainfo/e.xml", "<summary>ok\nSTEM=other\nICON_PATH=/etc/passwd</summary>"},
         {"e.png", "png"}});
    // The summary becomes the comment, line breaks and all.
    ASSERT_TRUE(process(world.appimages() / "Evil.AppImage", "Evil").ok());
    const std::string record = read_file(world.data() / "Evil.info");
    // Seven lines, one per key, so the STEM= and ICON_PATH= inside the summary did not become
    // keys.
    EXPECT_EQ(std::count(record.begin(), record.end(), '\n'), 7) << record;
    // Line breaks in the summary become spaces.
    EXPECT_NE(record.find("\nDESCRIPTION=ok STEM=other ICON_PATH=/etc/passwd\n"),
              std::string::npos);
    const std::string entry = read_file(world.applications() / "vorel-appimage-Evil.desktop");
    // The entry has its usual line count, so the summary added no line there either.
    EXPECT_EQ(std::count(entry.begin(), entry.end(), '\n'), 10) << entry;
    // The clean-up deletes only what the record can name inside the icon store.
    ASSERT_TRUE(fs::exists(world.data() / "icons/Evil.png"));
    // The record's real ICON_PATH is the copy in the store, so that copy is what gets deleted.
    cleanup("Evil");
    EXPECT_FALSE(fs::exists(world.data() / "icons/Evil.png"));
}

// Cleanup of one stem removes its record, entry, icon copy and themed icons of any format, leaves
// the other stem and the AppImage itself, and runs both refresh programs even for a stem never
// seen.
TEST_F(AppImageIntegration, CleanupRemovesEverythingOfTheStem) {
    world.write_appimage(world.appimages() / "Tool.AppImage", kTool);
    ASSERT_TRUE(process(world.appimages() / "Tool.AppImage", "Tool").ok());
    // A themed SVG left by an earlier integration goes too; other stems stay.
    write_file(world.hicolor() / "scalable/apps/vorel-appimage-Tool.svg", "<svg/>");
    world.write_appimage(world.appimages() / "Other.AppImage", kTool);
    ASSERT_TRUE(process(world.appimages() / "Other.AppImage", "Other").ok());
    world.clear_tool_calls();

    cleanup("Tool");
    EXPECT_EQ(names_in(world.applications()),
              std::vector<std::string>{"vorel-appimage-Other.desktop"});
    EXPECT_EQ(names_in(world.data() / "icons"), std::vector<std::string>{"Other.png"});
    // Only Other's record and the icons folder remain in the data folder.
    EXPECT_EQ(names_in(world.data()), (std::vector<std::string>{"Other.info", "icons"}));
    EXPECT_EQ(names_in(world.hicolor() / "256x256/apps"),
              std::vector<std::string>{"vorel-appimage-Other.png"});
    EXPECT_EQ(names_in(world.hicolor() / "scalable/apps"), std::vector<std::string>{});
    EXPECT_TRUE(fs::exists(world.appimages() / "Tool.AppImage"));
    // On cleanup the desktop database comes first and the icon cache second, the reverse of
    // integration.
    EXPECT_EQ(world.tool_calls(),
              (std::vector<std::string>{"update-desktop-database " + world.applications().string(),
                                        "gtk-update-icon-cache " + hicolor_tool()}));

    // A stem never integrated: nothing fails, both programs still run.
    world.clear_tool_calls();
    cleanup("Never");
    // Even with nothing to delete, both programs run.
    EXPECT_EQ(world.tool_calls().size(), 2u);
}

// Records whose ICON_PATH points outside the icon store must not make cleanup delete precious.txt,
// and the record itself goes each time.
TEST_F(AppImageIntegration, CleanupDeletesOnlyInsideItsOwnFolders) {
    const fs::path victim = world.home() / "precious.txt";
    write_file(victim, "keep me");
    write_file(world.data() / "icons/Tool.png", "default copy");
    // The check must see what the deletion sees: a NUL ends the path for the system, while the
    // text after it reads as a path into the icon folder.
    const std::string cut_short =
        victim.string() + std::string(1, '\0') + "/../.local/share/vorel/appimages/icons/Tool.png";
    // Four forms to refuse: the absolute victim path, a climb out of icons with .., a bare
    // relative name, and the path cut by a NUL.
    for (const std::string& icon_path :
         {victim.string(), (world.data() / "icons/../../../../precious.txt").string(),
          std::string("precious.txt"), cut_short}) {
        // The record is written again each round because cleanup deletes it.
        write_file(world.data() / "Tool.info", "STEM=Tool\nICON_PATH=" + icon_path + "\n");
        cleanup("Tool");
        EXPECT_EQ(read_file(victim), "keep me") << icon_path;
        EXPECT_FALSE(fs::exists(world.data() / "Tool.info"));
    }
    // With the record's icon refused, the default icon copy is what goes.
    EXPECT_FALSE(fs::exists(world.data() / "icons/Tool.png"));

    // The record's first ICON_PATH counts; an empty one means the default copy.
    write_file(world.data() / "icons/Tool.svg", "<svg/>");
    write_file(world.data() / "icons/Tool.png", "png");
    // Two ICON_PATH lines: the first names Tool.svg and is used, so Tool.svg goes and Tool.png
    // stays; if the empty second line counted, the png copy would go instead.
    write_file(world.data() / "Tool.info",
               "ICON_PATH=" + (world.data() / "icons/Tool.svg").string() + "\nICON_PATH=\n");
    cleanup("Tool");
    EXPECT_EQ(names_in(world.data() / "icons"), std::vector<std::string>{"Tool.png"});
}

// The listing parses only files named exactly *.info with something before the dot, skips one
// holding an invalid byte or an empty STEM, and never opens a FIFO.
TEST_F(AppImageIntegration, ListingReadsOnlyInfoFiles) {
    // STEM gives the id, not the file name: a.info is listed as appimage:b.
    write_file(world.data() / "a.info", "STEM=b\nNAME=B\nPATH=/nowhere\n");
    write_file(world.data() / "notes.INFO", "STEM=n\n");
    write_file(world.data() / ".info", "STEM=hidden\n");
    write_file(world.data() / "bad.info", "STEM=bad\xFF\n");
    write_file(world.data() / "empty.info", "STEM=\n");
    // Opening a FIFO would wait for a writer, and the listing with it.
    const KnockedFifo fifo(world.data() / "pipe.info");
    ASSERT_TRUE(fifo.made());
    const auto packages = listed();
    EXPECT_FALSE(fifo.opened());
    ASSERT_EQ(packages.size(), 1u);
    EXPECT_EQ(packages[0].id, "appimage:b");
    // installed is false for this record, whose PATH does not exist.
    EXPECT_FALSE(packages[0].installed);

    // Path resolution: the record's first existing PATH, else the default path.
    EXPECT_EQ(QCoro::waitFor(provider.resolve_appimage_path("b")),
              world.appimages() / "b.AppImage");
    write_file(world.root() / "elsewhere/B.appimage", "x");
    // The first PATH exists and wins over the later one; its lowercase .appimage is kept as
    // written.
    write_file(world.data() / "b.info",
               "PATH=" + (world.root() / "elsewhere/B.appimage").string() + "\nPATH=/x\n");
    EXPECT_EQ(QCoro::waitFor(provider.resolve_appimage_path("b")),
              world.root() / "elsewhere/B.appimage");
}

// Calls extract_metadata directly: no icon in the tree gives none, and an icon gives a temporary
// copy in tmp that the caller must remove.
TEST_F(AppImageIntegration, ExtractionReadsTheUnpackedTree) {
    // The first desktop entry in the root wins even when it cannot be read, the AppStream
    // summary fills an empty comment, and only the name comes from the file then.
    world.write_appimage(world.appimages() / "Pick-1.0.AppImage",
                         {{"a.desktop", "[Desktop Entry]\nName=Bad\xFF\n"},
                          {"usr/share/applications/b.desktop", "[Desktop Entry]\nName=Good\n"},
                          {"usr/share/appdata/x.appdata.xml", "<summary>From appdata</summary>"},
                          {"usr/share/appdata/notes.txt", "<summary>no</summary>"}});
    // The file name Pick-1.0 gives the name Pick; the summary comes from x.appdata.xml, and
    // notes.txt is ignored although it holds a summary.
    const AppImageMeta m =
        QCoro::waitFor(AppImageProvider::extract_metadata(world.appimages() / "Pick-1.0.AppImage"))
            .value();
    EXPECT_EQ(m.name, "Pick");
    EXPECT_EQ(m.comment, "From appdata");
    EXPECT_EQ(m.icon, std::nullopt);
    EXPECT_EQ(names_in(world.tmp()), std::vector<std::string>{});

    // APP.PNG in capitals still counts as an icon.
    world.write_appimage(world.appimages() / "Icon.AppImage",
                         {{"APP.PNG", "png bytes"}, {"i.desktop", "[Desktop Entry]\nName=I\n"}});
    const AppImageMeta with_icon =
        QCoro::waitFor(AppImageProvider::extract_metadata(world.appimages() / "Icon.AppImage"))
            .value();
    ASSERT_TRUE(with_icon.icon);
    // The copy sits directly in tmp with a vorel-icon- prefix and keeps the extension's case.
    EXPECT_EQ(with_icon.icon->parent_path(), world.tmp());
    EXPECT_TRUE(with_icon.icon->filename().string().starts_with("vorel-icon-"));
    EXPECT_EQ(with_icon.icon->extension(), ".PNG");
    EXPECT_EQ(read_file(*with_icon.icon), "png bytes");
    // The caller owns the copy; removing it leaves tmp empty.
    fs::remove(*with_icon.icon);
}

}  // namespace
}  // namespace vorel::test
