/*
 * Checks Settings: where its file lives, loading with both defaults on any fault, saving as a
 * fixed two-line TOML text, and the native-list rule of preferred_for. TempEnv gives each test a
 * root folder and a config home and sets environment variables, while SmallTmpfs mounts a tiny
 * file system that the fill helpers can exhaust. A failed save, whether from a blocked folder, a
 * file-size limit or a full disk, must leave the previous file unchanged and no temporary file
 * beside it.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "libvorel/settings.h"
#include "tests/support/small_tmpfs.h"
#include "tests/support/temp_env.h"

namespace vorel {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode so CRLF text compares byte for byte with what was written.
std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

// Creates the parent folders first so a case can write into a config folder that does not exist
// yet.
void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

TEST(Settings, PathFollowsXdgConfigHomeThenHome) {
    test::TempEnv env;
    struct Case {
        const char* xdg;   // nullptr: unset
        const char* home;  // nullptr: unset
        fs::path expected;
    };
    // XDG_CONFIG_HOME is used when set and non-empty, even when relative; an empty value counts as
    // unset and HOME/.config is used; with neither set the path is relative,
    // ".config/vorel/settings.toml".
    const Case cases[] = {
        {"/tmp/cfg", "/home/u", "/tmp/cfg/vorel/settings.toml"},
        {nullptr, "/home/u", "/home/u/.config/vorel/settings.toml"},
        {"", "/home/u", "/home/u/.config/vorel/settings.toml"},
        {"relative", "/home/u", "relative/vorel/settings.toml"},
        {nullptr, nullptr, ".config/vorel/settings.toml"},
    };
    for (const auto& c : cases) {
        for (auto [name, value] :
             {std::pair{"XDG_CONFIG_HOME", c.xdg}, std::pair{"HOME", c.home}}) {
            if (value != nullptr) {
                env.set(name, value);
            } else {
                // Unsetting differs from setting an empty value, which the third row covers.
                qunsetenv(name);
            }
        }
        EXPECT_EQ(Settings::path(), c.expected);
    }
}

TEST(Settings, MissingFileGivesDefaultsAndSaveCreatesFolderAndFile) {
    test::TempEnv env;
    const fs::path file = Settings::path();
    ASSERT_EQ(file, fs::path(env.config_home().toStdString()) / "vorel" / "settings.toml");
    // Loading a missing file returns the defaults and does not create the file.
    EXPECT_EQ(Settings::load(), Settings{});
    EXPECT_FALSE(fs::exists(file));

    ASSERT_TRUE(Settings{}.save().ok());
    // The defaults are Flatpak and false, written in this key order with a final newline.
    EXPECT_EQ(read_file(file),
              "preferred_provider = \"Flatpak\"\nignore_native_preference = false\n");

    // The folder may be several levels deep and missing entirely.
    env.set("XDG_CONFIG_HOME", (env.root() + "/a/b/c").toUtf8());
    // Built as {preferred provider, ignore flag}.
    Settings native{Provider::Distrobox, true};
    ASSERT_TRUE(native.save().ok());
    EXPECT_EQ(read_file(Settings::path()),
              "preferred_provider = \"Distrobox\"\nignore_native_preference = true\n");
}

TEST(Settings, SaveThenLoadRoundTrips) {
    test::TempEnv env;
    for (Provider provider :
         {Provider::Flatpak, Provider::Distrobox, Provider::Lutris, Provider::AppImage}) {
        for (bool ignore : {false, true}) {
            const Settings settings{provider, ignore};
            ASSERT_TRUE(settings.save().ok());
            EXPECT_EQ(Settings::load(), settings);
        }
    }
}

TEST(Settings, LoadFallsBackToBothDefaultsOnAnyFault) {
    test::TempEnv env;
    struct Case {
        std::string text;
        Settings expected;
    };
    const Settings defaults;
    // Accepted rows: either key order, unknown extra keys, comments, single quotes, CRLF and no
    // final newline. Each other row falls back on both defaults together: one key missing even
    // when the other is valid, wrong case in a key or a value, an unknown provider, wrong value
    // types, a repeated key, a broken table header, any table, invalid UTF-8, or an empty file.
    const Case cases[] = {
        {"preferred_provider = \"Lutris\"\nignore_native_preference = true\n",
         {Provider::Lutris, true}},
        {"ignore_native_preference = true\npreferred_provider = \"AppImage\"\ntheme = \"dark\"\n",
         {Provider::AppImage, true}},
        {"# comment\npreferred_provider='Distrobox'\r\nignore_native_preference=false",
         {Provider::Distrobox, false}},
        {"preferred_provider = \"Lutris\"\n", defaults},
        {"ignore_native_preference = true\n", defaults},
        {"preferred_provider = \"lutris\"\nignore_native_preference = false\n", defaults},
        {"preferred_provider = \"Native\"\nignore_native_preference = true\n", defaults},
        {"preferred_provider = \"Lutris\"\nignore_native_preference = \"yes\"\n", defaults},
        {"preferred_provider = 1\nignore_native_preference = true\n", defaults},
        {"Preferred_provider = \"Lutris\"\nignore_native_preference = true\n", defaults},
        {"preferred_provider = \"Lutris\"\npreferred_provider = \"Lutris\"\n"
         "ignore_native_preference = true\n",
         defaults},
        {"preferred_provider = \"Lutris\"\nignore_native_preference = true\n[x\n", defaults},
        {"[vorel]\npreferred_provider = \"Lutris\"\nignore_native_preference = true\n", defaults},
        {"preferred_provider = \"Lut\xffris\"\nignore_native_preference = true\n", defaults},
        {"", defaults},
    };
    for (const auto& c : cases) {
        write_file(Settings::path(), c.text);
        EXPECT_EQ(Settings::load(), c.expected) << c.text;
        EXPECT_EQ(read_file(Settings::path()), c.text) << "load never writes";
    }
}

TEST(Settings, PreferredForUsesTheNativeListUnlessSwitchedOff) {
    struct Case {
        Settings settings;
        std::string id;
        Provider expected;
    };
    // With the switch off, ids on the native list such as "org.kde.discover" map to Distrobox
    // whatever the preference; matching is exact, so "org.kde.Discover" or a trailing space falls
    // back to the preferred provider, and in these rows the switch on always returns the
    // preference.
    const Case cases[] = {
        {{Provider::Lutris, false}, "org.kde.discover", Provider::Distrobox},
        {{Provider::Flatpak, false}, "com.valvesoftware.Steam", Provider::Distrobox},
        {{Provider::AppImage, false}, "org.godotengine.Godot", Provider::Distrobox},
        {{Provider::Lutris, false}, "org.kde.Discover", Provider::Lutris},
        {{Provider::AppImage, false}, "org.kde.discover ", Provider::AppImage},
        {{Provider::Flatpak, false}, "", Provider::Flatpak},
        {{Provider::Flatpak, false}, "org.mozilla.firefox", Provider::Flatpak},
        {{Provider::Lutris, true}, "org.kde.discover", Provider::Lutris},
        {{Provider::Flatpak, true}, "com.valvesoftware.Steam", Provider::Flatpak},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.settings.preferred_for(c.id), c.expected) << c.id;
    }
}

TEST(Settings, FailedSaveReportsAndChangesNothing) {
    test::TempEnv env;
    // The folder cannot be created: a regular file stands where it should be.
    write_file(fs::path(env.root().toStdString()) / "blocker", "x");
    env.set("XDG_CONFIG_HOME", (env.root() + "/blocker").toUtf8());
    // The config folder would have to sit inside "blocker", which is a file, so creating it fails.
    auto blocked = Settings{Provider::Lutris, true}.save();
    ASSERT_FALSE(blocked.ok());
    EXPECT_FALSE(blocked.error().empty());
    EXPECT_EQ(read_file(fs::path(env.root().toStdString()) / "blocker"), "x");
}

TEST(Settings, WriteFailingPartWayLeavesThePreviousFileIntact) {
    test::TempEnv env;
    const std::string previous =
        "preferred_provider = \"Lutris\"\nignore_native_preference = true\n";
    write_file(Settings::path(), previous);

    // Any file write beyond 8 bytes fails (EFBIG), also for a privileged user.
    std::signal(SIGXFSZ, SIG_IGN);
    // The old limit is kept so it can be restored right after the save; SIGXFSZ is ignored just
    // above because going over the limit otherwise raises a signal whose default action ends the
    // process.
    rlimit old_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    rlimit small = old_limit;
    // 8 bytes is shorter than the text a save writes, so the save fails part way through.
    small.rlim_cur = 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    auto result = Settings{Provider::AppImage, false}.save();
    // Restored before any assertion, so a failing ASSERT cannot leave later code under the 8-byte
    // limit.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old_limit), 0);

    ASSERT_FALSE(result.ok());
    EXPECT_FALSE(result.error().empty());
    EXPECT_EQ(read_file(Settings::path()), previous);
    EXPECT_EQ(Settings::load(), (Settings{Provider::Lutris, true}));
    // No temporary file is left beside it.
    int entries = 0;
    // Counts every entry in the settings folder; only settings.toml may remain.
    for ([[maybe_unused]] const auto& entry :
         fs::directory_iterator(Settings::path().parent_path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

// The settings folder on a full file system: the save fails with the system's reason, the
// previous file stays whole and is still read, no temporary file is left, and once space is
// freed the next save goes through.
TEST(Settings, FullDiskKeepsThePreviousFileAndTheNextSaveWorks) {
    struct Case {
        const char* name;
        int (*fill)(const fs::path&);
    };
    // One case runs out of data blocks, the other out of inodes.
    const Case cases[] = {{"no free blocks", test::fill_blocks},
                          {"no free inodes", test::fill_inodes}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempEnv env;
        const fs::path config = fs::path(env.root().toStdString()) / "small";
        // 16 KiB and 32 inodes are small enough for each fill helper to exhaust quickly.
        test::SmallTmpfs tmpfs(config, "size=16k,nr_inodes=32,mode=0700");
        // Mounting needs privileges; without them the case is skipped rather than failed.
        if (!tmpfs.mounted())
            GTEST_SKIP() << "cannot mount a tmpfs here (" << tmpfs.why_not()
                         << "); run as root to test saving on a full disk";
        env.set("XDG_CONFIG_HOME", QByteArray::fromStdString(config.string()));
        const Settings previous{Provider::Lutris, true};
        ASSERT_TRUE(previous.save().ok());
        const std::string previous_text = read_file(Settings::path());

        // The fill helper must report ENOSPC, confirming the file system is full before the save.
        ASSERT_EQ(c.fill(config), ENOSPC);
        auto result = Settings{Provider::AppImage, false}.save();
        ASSERT_FALSE(result.ok());
        // The error text must contain the system's message for ENOSPC.
        EXPECT_NE(result.error().find(std::strerror(ENOSPC)), std::string::npos) << result.error();
        EXPECT_EQ(read_file(Settings::path()), previous_text);
        EXPECT_EQ(Settings::load(), previous);
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Settings::path().parent_path()))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"settings.toml"});

        // Once space is freed the save succeeds, so the failed save left nothing behind that
        // blocks later saves.
        test::remove_fillers(config);
        ASSERT_TRUE(Settings({Provider::AppImage, false}).save().ok());
        EXPECT_EQ(Settings::load(), (Settings{Provider::AppImage, false}));
    }
}

}  // namespace
}  // namespace vorel
