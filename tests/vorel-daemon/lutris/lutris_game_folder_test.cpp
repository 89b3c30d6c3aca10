// The rules that decide whether a game folder named by the client's database may be deleted, and
// the deletion itself, on real folders (mounts in a private mount namespace of the test's own).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "libvorel/file_descriptor.h"
#include "tests/support/small_tmpfs.h"
#include "tests/support/temp_env.h"
#include "tests/vorel-daemon/lutris/lutris_fixture.h"
#include "vorel-daemon/providers/lutris/game_folder.h"

using namespace vorel::daemon::providers::lutris;

namespace {

namespace fs = std::filesystem;

// The rules are applied for an ordinary user, also where the tests run as root: the folders a
// case needs to be that user's own are given to it.
uid_t ordinary_user() {
    // The rules judge folders for the user id given here, not for the process. The process can
    // therefore stay root while the places are judged for user 1000.
    return ::geteuid() == 0 ? 1000 : ::geteuid();
}

void give_to_user(const fs::path& path) {
    // Only root can give a file away. An ordinary user's test process already owns what it
    // creates, so nothing needs changing.
    if (::geteuid() == 0) {
        // lchown changes a link itself, never what it points to. A group of -1 leaves the group as
        // it is.
        ASSERT_EQ(::lchown(path.c_str(), ordinary_user(), static_cast<gid_t>(-1)), 0) << path;
    }
}

// Treats `home` as the home folder of the ordinary user.
GameFolderPlaces user_places(const fs::path& home) {
    return GameFolderPlaces::defaults(home, ordinary_user());
}

// Where a folder lies decides alone for these: the root, system folders, the home folder and what
// holds it, the client's data, the desktop's folders, the top two levels. Anything else outside
// the home folder is then judged by its owner and whether it is a mount point (check_game_folder).
TEST(LutrisGameFolder, PlacesThatAreNeverGameFolders) {
    // The home folder is only a name here. None of these paths need to exist, because
    // refuse_game_folder is judged by the path alone.
    const std::filesystem::path home = "/home/ann";
    struct Case {
        std::string folder;
        const char* refusal;  // empty: allowed by its place
    };
    // Matching is by whole path components: "/home/annex/game" is allowed even though its text
    // begins with "/home/ann". "/var/tmp" is refused as a system folder while "/var/tmp/game"
    // below it is allowed. The parents "/home/ann/.local" and "/home/ann/.var/app" are refused
    // because they hold the client's data.
    const Case cases[] = {
        {"/home/ann/Games/quake", ""},
        {"/home/ann/Games/quake/", ""},
        {"/home/ann/quake", ""},
        {"/home/ann", "it is the home folder"},
        {"/home/ann/", "it is the home folder"},
        {"/", "it is the root folder"},
        {"/home", "it is a system folder"},
        {"/home/annex/game", ""},
        {"/mnt/games/quake", ""},
        {"/run/media/ann/Disk/Games/quake", ""},
        {"/run/media", "it is a system folder"},
        {"/run/user/1000/game", "it is a system folder"},
        {"/usr/share/games", "it is a system folder"},
        {"/var/lib/games", "it is a system folder"},
        {"/var/tmp", "it is a system folder"},
        {"/var/opt", "it is a system folder"},
        {"/var/tmp/game", ""},
        {"/games", "it is less than two levels below the root folder"},
        {"Games/quake", "it is not an absolute path"},
        {"~/Games/quake", "it is not an absolute path"},
        {"/home/ann/Games/../..", "it is not a normalised path"},
        {"/home/ann/./Games", "it is not a normalised path"},
        {"/home//ann/Games", "it is not a normalised path"},
        {"/home/ann/Games//quake", "it is not a normalised path"},
        {"/home/ann/Games/quake\n", "it holds a control character"},
        {std::string("/home/ann/\0Games", 16), "it holds a control character"},
        {"/home/ann/.local/share/lutris", "it holds the Lutris client's data"},
        {"/home/ann/.local/share/lutris/runners/wine", "it holds the Lutris client's data"},
        {"/home/ann/.local", "it holds the Lutris client's data"},
        {"/home/ann/.config", "it holds the Lutris client's data"},
        {"/home/ann/.var/app", "it holds the Lutris client's data"},
        {"/home/ann/.var/app/net.lutris.Lutris/data/lutris", "it holds the Lutris client's data"},
        {"/home/ann/.cache/lutris", "it holds the Lutris client's data"},
        {"/home/ann/.local/share/Steam",
         "it lies directly in the desktop's base folder /home/ann/.local/share"},
        {"/home/ann/.local/share/Steam/steamapps/common/Portal", ""},
    };
    // value_or("") turns "no refusal" into the empty string that the allowed cases expect.
    for (const auto& c : cases) {
        auto refusal = refuse_game_folder(c.folder, user_places(home));
        EXPECT_EQ(refusal.value_or(""), c.refusal) << c.folder;
    }
    // With a home of "/" (a misconfigured service account), system folders stay refused.
    for (const char* folder : {"/usr", "/usr/lib", "/etc/x", "/home", "/var", "/proc/1"})
        EXPECT_EQ(refuse_game_folder(folder, user_places("/")).value_or(""),
                  "it is a system folder")
            << folder;
    // A relative home folder is refused for every folder, before anything about the folder itself
    // is judged.
    EXPECT_EQ(refuse_game_folder("/home/ann/x", user_places("relative")).value_or(""),
              "the home folder is not an absolute path");
}

// "allowed", "nothing there" or the refusal's reason.
std::string verdict(const GameFolderCheck& check) {
    // Turns the three possible outcomes of a check into one string, so that each case compares a
    // single value.
    if (const auto* refusal = std::get_if<GameFolderRefusal>(&check))
        return refusal->reason;
    return std::holds_alternative<NoGameFolder>(check) ? "nothing there" : "allowed";
}

// The links build the tricky cases: escape leads outside the home folder, local-link leads into
// the client's data, up leads back to the temporary root, and dangling points at nothing.
TEST(LutrisGameFolder, FoldersAreJudgedWhereTheyReallyLead) {
    QTemporaryDir root;
    const std::filesystem::path home = root.filePath("home").toStdString();
    const std::filesystem::path outside = root.filePath("outside").toStdString();
    std::filesystem::create_directories(home / "Games/quake");
    std::filesystem::create_directories(outside / "victim");
    give_to_user(outside / "victim");
    std::filesystem::create_symlink(outside, home / "escape");
    std::filesystem::create_symlink(home / ".local", home / "local-link");
    std::filesystem::create_symlink(root.path().toStdString(), home / "up");
    std::filesystem::create_directories(home / ".local/share/lutris");
    std::filesystem::create_symlink(outside / "nowhere", home / "Games/dangling");

    EXPECT_EQ(verdict(check_game_folder((home / "Games/quake").native(), user_places(home))),
              "allowed");
    // Another disk behind a link: the user's own folder there may go.
    auto behind_link = check_game_folder((home / "escape/victim").native(), user_places(home));
    // The folder is judged where it really lies: outside/victim is the user's own, because
    // give_to_user handed it over.
    ASSERT_EQ(verdict(behind_link), "allowed");
    // The checked folder keeps the path it resolves to, not the path through the link.
    EXPECT_EQ(std::get<CheckedGameFolder>(behind_link).resolved(), outside / "victim");
    // A refusal reached through a link names where the link leads, so the message shows the real
    // folder.
    EXPECT_EQ(
        verdict(check_game_folder((home / "local-link/share").native(), user_places(home))),
        "it holds the Lutris client's data (it leads to " + (home / ".local/share").native() + ")");
    // home/up/home resolves to the home folder itself, so the refusal matches the one for the home
    // folder spelled directly.
    EXPECT_EQ(verdict(check_game_folder((home / "up/home").native(), user_places(home))),
              "it is the home folder (it leads to " + home.native() + ")");
    // The folder itself being a link is fine: it is removed as a link.
    std::filesystem::create_symlink(outside / "victim", home / "Games/linked");
    EXPECT_EQ(verdict(check_game_folder((home / "Games/linked").native(), user_places(home))),
              "allowed");
    // Nothing to delete where nothing is, whatever the place: only the row goes.
    for (const std::filesystem::path& gone :
         {home / "Games/gone", home / "Games/dangling", home / "Games/quake/x/y",
          std::filesystem::path("/usr/share/vorel-no-such-game"), outside / "gone"})
        EXPECT_EQ(verdict(check_game_folder(gone.native(), user_places(home))), "nothing there")
            << gone;
}

TEST(LutrisGameFolder, RemovalNeverFollowsLinks) {
    QTemporaryDir root;
    const std::filesystem::path base = root.path().toStdString();
    std::filesystem::create_directories(base / "keep/inner");
    QFile kept(QString::fromStdString((base / "keep/inner/file").string()));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.close();
    std::filesystem::create_directories(base / "game/data/deeper");
    std::filesystem::create_symlink(base / "keep", base / "game/data/link-to-keep");
    std::filesystem::create_symlink(base / "keep/inner/file", base / "game/data/deeper/file-link");
    std::filesystem::create_symlink(base / "keep", base / "folder-link");

    // Returns "removed" when remove() reports nothing. Otherwise it returns remove()'s message, or
    // the check's verdict when the check did not allow the folder.
    const auto remove = [&](const char* name) {
        auto check = check_game_folder((base / name).native(), user_places(base));
        auto* folder = std::get_if<CheckedGameFolder>(&check);
        return folder ? folder->remove().value_or("removed") : verdict(check);
    };
    // game/data holds links to keep and to a file inside it. The removal takes the links
    // themselves, and keep/inner/file is confirmed below to have survived.
    EXPECT_EQ(remove("game"), "removed");
    EXPECT_FALSE(std::filesystem::exists(base / "game"));
    // The link itself goes and its target stays.
    EXPECT_EQ(remove("folder-link"), "removed");
    EXPECT_FALSE(std::filesystem::is_symlink(base / "folder-link"));
    EXPECT_TRUE(std::filesystem::exists(base / "keep/inner/file"));

    QFile plain(QString::fromStdString((base / "plain").string()));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // A regular file passes the check but is not removed. The error text comes from the system and
    // is the one for ENOTDIR.
    EXPECT_EQ(remove("plain"), "Not a directory");
    EXPECT_TRUE(std::filesystem::exists(base / "plain"));
}

// Checked, then swapped: the deletion acts on the folder that was checked or on nothing.
TEST(LutrisGameFolder, AFolderSwappedAfterTheCheckIsNotDeleted) {
    QTemporaryDir root;
    const std::filesystem::path base = root.path().toStdString();
    std::filesystem::create_directories(base / "Games/quake");
    std::filesystem::create_directories(base / "Documents/letters");
    // With `base` as the home folder, Games/quake is an ordinary game folder.
    auto check = check_game_folder((base / "Games/quake").native(), user_places(base));
    ASSERT_EQ(verdict(check), "allowed");
    // Between the check and the removal, the checked folder moves away and a link to Documents
    // takes its name.
    std::filesystem::rename(base / "Games/quake", base / "Games/quake-moved");
    std::filesystem::create_symlink(base / "Documents", base / "Games/quake");
    EXPECT_EQ(std::get<CheckedGameFolder>(check).remove().value_or("removed"),
              "it was replaced while it was being checked");
    EXPECT_TRUE(std::filesystem::exists(base / "Documents/letters"));

    // A parent swapped for a link: the held parent is still the checked one.
    std::filesystem::remove(base / "Games/quake");
    std::filesystem::rename(base / "Games/quake-moved", base / "Games/quake");
    auto again = check_game_folder((base / "Games/quake").native(), user_places(base));
    ASSERT_EQ(verdict(again), "allowed");
    // This time the parent is replaced. A path-based removal of Games/quake would now reach
    // Documents/quake, which holds save.
    std::filesystem::rename(base / "Games", base / "Games-moved");
    std::filesystem::create_symlink(base / "Documents", base / "Games");
    std::filesystem::create_directories(base / "Documents/quake/save");
    EXPECT_EQ(std::get<CheckedGameFolder>(again).remove().value_or("removed"), "removed");
    // What was deleted is the folder the check held, now at Games-moved/quake, while
    // Documents/quake/save survives.
    EXPECT_FALSE(std::filesystem::exists(base / "Games-moved/quake"));
    EXPECT_TRUE(std::filesystem::exists(base / "Documents/quake/save"));
}

using vorel::test::private_mounts;

// Outside the home folder a mount point is a whole file system, never a game folder; inside a
// game folder one is never entered.
TEST(LutrisGameFolder, MountPointsAreNeitherDeletedNorEntered) {
    // Mounting inside the test needs a private mount namespace, so without one the whole test is
    // skipped.
    if (!private_mounts())
        GTEST_SKIP() << "no private mount namespace here";
    QTemporaryDir root;
    const std::filesystem::path base = root.path().toStdString();
    const std::filesystem::path home = base / "home";
    std::filesystem::create_directories(home / "Games/quake/disk");
    std::filesystem::create_directories(base / "disk");
    std::filesystem::create_directories(base / "bound");
    // A tmpfs at base/disk and a bind mount of home/Games at base/bound. Both lie outside the home
    // folder, base/home.
    ASSERT_EQ(::mount("vorel-test", (base / "disk").c_str(), "tmpfs", 0, nullptr), 0);
    ASSERT_EQ(
        ::mount((home / "Games").c_str(), (base / "bound").c_str(), nullptr, MS_BIND, nullptr), 0);
    // Made after the tmpfs is mounted, so doom lies on the tmpfs and belongs to the ordinary user.
    std::filesystem::create_directories(base / "disk/Games/doom");
    give_to_user(base / "disk/Games/doom");
    std::filesystem::create_directories(base / "disk/keep");
    // A mount inside the quake game folder, showing a file that must never be deleted.
    ASSERT_EQ(::mount((base / "disk/keep").c_str(), (home / "Games/quake/disk").c_str(), nullptr,
                      MS_BIND, nullptr),
              0);
    QFile kept(QString::fromStdString((base / "disk/keep/file").native()));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.close();

    // Refused for being a mount point, whoever owns it.
    EXPECT_EQ(verdict(check_game_folder((base / "disk").native(), user_places(home))),
              "it is outside the home folder and a mount point");
    EXPECT_EQ(verdict(check_game_folder((base / "bound").native(), user_places(home))),
              "it is outside the home folder and a mount point");
    // Below the mount point is the user's own folder on that disk.
    EXPECT_EQ(verdict(check_game_folder((base / "disk/Games/doom").native(), user_places(home))),
              "allowed");

    // A mount inside is found before anything is deleted.
    QFile save(QString::fromStdString((home / "Games/quake/save").native()));
    ASSERT_TRUE(save.open(QIODevice::WriteOnly));
    save.close();
    // The refusal names the nested mount point. The check deletes nothing, so save still exists
    // afterwards.
    EXPECT_EQ(verdict(check_game_folder((home / "Games/quake").native(), user_places(home))),
              "it holds the mount point " + (home / "Games/quake/disk").native());
    EXPECT_TRUE(std::filesystem::exists(home / "Games/quake/save"));
    // One that appears after the check is still not entered.
    ASSERT_EQ(::umount((home / "Games/quake/disk").c_str()), 0);
    auto quake = check_game_folder((home / "Games/quake").native(), user_places(home));
    ASSERT_EQ(verdict(quake), "allowed");
    ASSERT_EQ(::mount((base / "disk/keep").c_str(), (home / "Games/quake/disk").c_str(), nullptr,
                      MS_BIND, nullptr),
              0);
    // Removing the mount point gives EBUSY, whose text is reported, and the file on the other disk
    // is untouched.
    EXPECT_EQ(std::get<CheckedGameFolder>(quake).remove().value_or("removed"),
              "Device or resource busy");
    EXPECT_TRUE(std::filesystem::exists(base / "disk/keep/file"));
    ::umount((home / "Games/quake/disk").c_str());
    ::umount((base / "bound").c_str());
    ::umount((base / "disk").c_str());
}

// Sets or clears the immutable or append-only flag of `path` (root only).
bool set_flag(const fs::path& path, int flag, bool on) {
    // O_NONBLOCK and O_RDONLY let the same open serve both files and folders. The flag ioctls need
    // only a descriptor, not write access.
    vorel::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    int flags = 0;
    if (file.get() < 0 || ::ioctl(file.get(), FS_IOC_GETFLAGS, &flags) != 0)
        return false;
    // Only the bit asked for changes; every other flag is written back as it was.
    flags = on ? (flags | flag) : (flags & ~flag);
    return ::ioctl(file.get(), FS_IOC_SETFLAGS, &flags) == 0;
}

// What the deletion could not delete is found by the walk before anything is deleted, and named.
TEST(LutrisGameFolder, WhatCannotBeDeletedIsFoundBeforeAnythingIs) {
    // Only root can set these file flags or give files to another user, and the tmpfs needs a
    // mount namespace of the test's own.
    if (::geteuid() != 0 || !private_mounts())
        GTEST_SKIP() << "file flags and another user's files need root and a mount of our own";
    QTemporaryDir root;
    const fs::path base = root.path().toStdString();
    vorel::test::SmallTmpfs memory(base, "size=4m");  // flags as every disk keeps them
    ASSERT_TRUE(memory.mounted()) << memory.why_not();
    // Root runs the check as root; User runs it after switching to the ordinary user's ids.
    enum class As { Root, User };
    // Each case has what it sets up, the refusal it expects for that game folder, and what undoes
    // the setup. The undo lets the temporary folder be deleted afterwards, because even root
    // cannot delete an immutable file. The default undo does nothing.
    struct Case {
        const char* what;
        As as;
        std::function<void(const fs::path& game)> make;
        std::function<std::string(const fs::path& game)> refusal;
        std::function<void(const fs::path& game)> undo = [](const fs::path&) {};
    };
    const Case cases[] = {
        {"an immutable file", As::Root,
         [](const fs::path& game) {
             ASSERT_TRUE(set_flag(game / "data/file", FS_IMMUTABLE_FL, true));
         },
         [](const fs::path& game) {
             return "it holds " + (game / "data/file").native() +
                    ", which cannot be deleted: it is immutable or append-only";
         },
         [](const fs::path& game) { set_flag(game / "data/file", FS_IMMUTABLE_FL, false); }},
        {"an append-only folder", As::Root,
         [](const fs::path& game) { ASSERT_TRUE(set_flag(game / "data", FS_APPEND_FL, true)); },
         [](const fs::path& game) {
             return "it holds " + (game / "data").native() +
                    ", which cannot be deleted: it is immutable or append-only";
         },
         [](const fs::path& game) { set_flag(game / "data", FS_APPEND_FL, false); }},
        {"a folder the user may not empty", As::User,
         [](const fs::path& game) { fs::permissions(game / "data", fs::perms(0555)); },
         [](const fs::path& game) {
             return "it holds " + (game / "data").native() +
                    ", which cannot be emptied: Permission denied";
         },
         [](const fs::path& game) { fs::permissions(game / "data", fs::perms(0755)); }},
        {"a parent folder the user may not change", As::User,
         [](const fs::path& game) { fs::permissions(game.parent_path(), fs::perms(0555)); },
         [](const fs::path&) {
             return std::string(
                 "it cannot be deleted: its folder is not writable: Permission denied");
         },
         [](const fs::path& game) { fs::permissions(game.parent_path(), fs::perms(0755)); }},
        {"another user's file in a sticky folder", As::User,
         [](const fs::path& game) {
             fs::create_directory(game / "data/shared");
             fs::permissions(game / "data/shared", fs::perms(01777));
             QFile other(QString::fromStdString((game / "data/shared/theirs").native()));
             ASSERT_TRUE(other.open(QIODevice::WriteOnly));
             // Owned by user 1001, so AsOrdinaryUser, which only hands over root-owned files,
             // leaves them to that other user.
             ASSERT_EQ(::chown((game / "data/shared").c_str(), 1001, 1001), 0);
             ASSERT_EQ(::chown((game / "data/shared/theirs").c_str(), 1001, 1001), 0);
         },
         [](const fs::path& game) {
             return "it holds " + (game / "data/shared/theirs").native() +
                    ", which cannot be deleted: it is another user's in a folder that lets only "
                    "owners remove names";
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own parent, Games1, Games2 and so on, so changed permissions or flags
        // from one case cannot touch another.
        const fs::path game = base / ("Games" + std::to_string(++n)) / "game";
        fs::create_directories(game / "data");
        QFile file(QString::fromStdString((game / "data/file").native()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        QFile save(QString::fromStdString((game / "save").native()));
        ASSERT_TRUE(save.open(QIODevice::WriteOnly));
        save.close();
        // The setup runs as root, before any switch of ids.
        c.make(game);
        {
            // Scoped by the braces, so root's ids are back before `undo` runs. The switch happens
            // only for User cases.
            std::optional<vorel::test::AsOrdinaryUser> user;
            if (c.as == As::User)
                user.emplace(QString::fromStdString(base.native()));
            GameFolderPlaces places = user_places(base);
            // The places are judged for whoever the process now is: 1000 after the switch, or 0 as
            // root.
            places.user = ::geteuid();
            EXPECT_EQ(verdict(check_game_folder(game.native(), places)), c.refusal(game)) << c.what;
        }
        // Each refusal comes from the walk before the deletion, so even the untouched file save is
        // still there.
        EXPECT_TRUE(fs::exists(game / "save")) << c.what;
        c.undo(game);
    }
}

// One home holding everything a row may wrongly name, with the rows of the games installed in
// it. Each case removes one game: its own rows are not another game's (the database query leaves
// them out), and it is removed by an ordinary user or by root.
TEST(LutrisGameFolder, OnlyWhatIsTheGamesOwnMayGo) {
    // Without a private namespace, the cases that need mounts are skipped and reported at the end.
    const bool mounts = private_mounts();
    vorel::test::TempEnv env;
    const fs::path root = env.root().toStdString();
    const fs::path home = env.home().toStdString();
    const std::string r = root.native();
    const std::string h = home.native();
    // The desktop's state folder, outside the home folder. r/state/app is therefore refused as
    // lying directly in a base folder.
    env.set("XDG_STATE_HOME", QFile::encodeName(env.root() + "/state"));
    {
        // The desktop's user folders. Bilder, Vorlagen and Shared lie under $HOME, the music
        // folder lies outside the home folder at r/media/Musik, and the videos folder is given as
        // a relative path.
        QFile dirs(env.config_home() + "/user-dirs.dirs");
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write(
            "# written by the desktop\n"
            "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
            "XDG_MUSIC_DIR=\"" +
            QFile::encodeName(env.root()) +
            "/media/Musik\"\n"
            "XDG_VIDEOS_DIR=relative/Videos\n"
            "XDG_TEMPLATES_DIR=\"$HOME/Vorlagen\"\n"
            "XDG_PUBLICSHARE_DIR=\"$HOME/Shared\"\n");
    }
    for (const char* folder :
         {"Games/quake/drive_c", "Games/doom", "Games/prefix/drive_c/wow", "Games/lib/strife",
          "Games/src", "Games/disk", "Games/bound", "Documents/My Games/quake", "Downloads",
          "Desktop", "Music", "Bilder", ".ssh", ".gnupg", ".appimages", ".local/share/applications",
          ".local/share/flatpak", ".local/share/vorel/appimages",
          ".local/share/Steam/steamapps/common/Portal"})
        fs::create_directories(home / folder);
    // Folders outside the home folder, standing in for other disks, a Flatpak installation and
    // shared storage.
    for (const char* folder :
         {"state/app", "flatpak-system/app", "media/Musik", "disk/quake", "disk/doom",
          "disk1/Games/quake2", "disk1/Games/heretic/save", "disk2/Games/doom3",
          "storage/docs/letters", "storage/pub", "storage/fo/game", "srv/team/project", "srv/mine"})
        fs::create_directories(root / folder);
    fs::create_directories(home / "Games/doom/data");
    // Only these, of the folders outside the home folder, become the ordinary user's, so the rest
    // stay root's.
    for (const char* folder :
         {"disk/quake", "disk1/Games/heretic", "disk1/Games/heretic/save", "disk2/Games",
          "disk2/Games/doom3", "srv/mine", "storage/docs", "storage/pub"})
        give_to_user(root / folder);
    // Only root can hand a folder to user 1001. mounts is true only where private_mounts
    // succeeded.
    if (mounts) {  // as root: a shared folder of another user
        ASSERT_EQ(::chown((root / "srv/team").c_str(), 1001, 1001), 0);
        ASSERT_EQ(::chown((root / "srv/team/project").c_str(), 1001, 1001), 0);
    }
    // The link Library leads to Games/lib, so the strife row, named through the link, lies inside
    // Games/lib.
    fs::create_directory_symlink(home / "Games/lib", home / "Library");
    // Views of folders through FUSE and overlay file systems: a pool of two disks' game folders,
    // the user's folders shown from elsewhere, a view of another game's folder, and one whose
    // folders cannot be known.
    // Why each view could not be mounted, by its folder's name; none when it is there.
    std::map<std::string, QString> not_mounted;
    std::vector<std::unique_ptr<vorel::test::FuseMount>> fuse;
    std::vector<std::unique_ptr<vorel::test::OverlayMount>> overlays;
    const QString q = env.root();
    const QString qh = env.home();
    // Records each view's failure reason under its folder name. An empty reason means the view is
    // mounted.
    const auto fuse_view = [&](const char* name, const char* program, const QStringList& args) {
        fuse.push_back(std::make_unique<vorel::test::FuseMount>(program, args, qh + '/' + name));
        not_mounted[name] = fuse.back()->why_not();
    };
    // The upper and work folders lie outside the home folder; the view itself is mounted in the
    // home folder.
    const auto overlay_view = [&](const char* name, const QString& lower, const char* upper) {
        overlays.push_back(std::make_unique<vorel::test::OverlayMount>(
            lower, q + '/' + upper, q + '/' + upper + "-work", qh + '/' + name));
        not_mounted[name] = overlays.back()->why_not();
    };
    if (mounts) {
        ASSERT_EQ(::mount("vorel-test", (home / "Games/disk").c_str(), "tmpfs", 0, nullptr), 0);
        ASSERT_EQ(::mount((home / "Games/src").c_str(), (home / "Games/bound").c_str(), nullptr,
                          MS_BIND, nullptr),
                  0);
        fs::create_directories(home / "shared");
        ASSERT_EQ(
            ::mount((root / "srv").c_str(), (home / "shared").c_str(), nullptr, MS_BIND, nullptr),
            0);
        fs::create_directories(root / "fo-up");
        fs::create_directories(root / "fo-work");
        // mergerfs joins disk1/Games and disk2/Games into Game Pool, so quake2, heretic and doom3
        // all appear under it.
        fuse_view("Game Pool", "mergerfs",
                  {"-o", "allow_other", q + "/disk1/Games:" + q + "/disk2/Games"});
        fuse_view("Vorlagen", "bindfs", {q + "/storage/docs"});
        fuse_view("QuakeView", "bindfs", {"-o", "subtype=bindfs", qh + "/Games/quake"});
        fuse_view("FuseOv", "fuse-overlayfs",
                  {"-o", "lowerdir=" + q + "/storage/fo,upperdir=" + q + "/fo-up,workdir=" + q +
                             "/fo-work"});
        overlay_view("Shared", q + "/storage/pub", "pub-up");
        overlay_view("Mods", qh + "/Games/doom", "mods-up");
        // The upper folder of the Shared overlay, made by OverlayMount as root, is given to the
        // user so the ordinary user owns it too.
        give_to_user(root / "pub-up");
    }
    // With no mounts, the map is empty and `at` would throw, so `mounts` is tested first.
    const auto view_mounted = [&](const std::string& name) {
        return mounts && not_mounted.at(name).isEmpty();
    };
    // The rows of installed games. doom's folder ends in a slash, battlenet and diablo share one
    // prefix, and strife and doom3 are reached through a link and through the pool.
    const std::vector<InstalledGame> rows = {
        {"quake", h + "/Games/quake"},
        {"doom", h + "/Games/doom/"},
        {"battlenet", h + "/Games/prefix"},
        {"diablo", h + "/Games/prefix"},
        {"wow", h + "/Games/prefix/drive_c/wow"},
        {"strife", h + "/Library/strife"},
        {"quake2-disk", r + "/disk1/Games/quake2"},
        {"doom3-pool", h + "/Game Pool/doom3"},
    };

    enum class As { User, Root };
    struct Case {
        const char* slug;
        std::string folder;
        As as;
        std::string verdict;
        // `mount` marks a case that needs the private namespace; `view` names the view that must
        // be mounted for the case to run.
        bool mount = false;
        std::string view = {};  // the view it needs mounted
    };
    const std::string installed = "the folder of the installed game ";
    const std::string user_folder = "it is the user's folder ";
    const std::string base = "it lies directly in the desktop's base folder ";
    const Case cases[] = {
        // Other games' files: a library folder, one Wine prefix for two games, a game inside
        // another's prefix, a folder holding another's through a link.
        {"library", h + "/Games", As::User, "it holds " + installed + "quake"},
        {"diablo", h + "/Games/prefix", As::User, "it is " + installed + "battlenet"},
        {"wow", h + "/Games/prefix/drive_c/wow", As::User,
         "it lies inside " + installed + "battlenet"},
        {"quake", h + "/Games/quake/drive_c", As::User, "it lies inside " + installed + "quake"},
        {"lib", h + "/Games/lib", As::User, "it holds " + installed + "strife"},
        {"doom", h + "/Games/doom", As::User, "it is " + installed + "doom"},
        {"quake", h + "/Games/quake", As::User, "allowed"},
        // The user's and the desktop's folders.
        {"g", h + "/Documents", As::User, user_folder + h + "/Documents"},
        {"g", h + "/Downloads", As::User, user_folder + h + "/Downloads"},
        {"g", h + "/Desktop", As::User, user_folder + h + "/Desktop"},
        {"g", h + "/Music", As::User, user_folder + h + "/Music"},
        {"g", h + "/Bilder", As::User, user_folder + h + "/Bilder"},
        {"g", r + "/media", As::User, "it holds the user's folder " + r + "/media/Musik"},
        {"g", h + "/Documents/My Games/quake", As::User, "allowed"},
        {"g", h + "/.ssh", As::User, "it is a hidden folder of the home folder"},
        {"g", h + "/.gnupg", As::User, "it is a hidden folder of the home folder"},
        {"g", h + "/.appimages", As::User, "it is the AppImage folder " + h + "/.appimages"},
        {"g", h + "/.local/share/applications", As::User, base + h + "/.local/share"},
        {"g", h + "/.local/share/flatpak", As::User,
         "it is the Flatpak installation " + h + "/.local/share/flatpak"},
        {"g", h + "/.local/share/vorel", As::User,
         "it is this system's records " + h + "/.local/share/vorel"},
        {"g", h + "/.local/share/vorel/appimages", As::User,
         "it lies inside this system's records " + h + "/.local/share/vorel"},
        {"g", r + "/state/app", As::User, base + r + "/state"},
        {"g", r + "/flatpak-system/app", As::User,
         "it lies inside the Flatpak installation " + r + "/flatpak-system"},
        {"g", h + "/.local/share/Steam/steamapps/common/Portal", As::User, "allowed"},
        // Mount points at home: a second disk, a bind mount.
        {"g", h + "/Games/disk", As::User, "it is a mount point", true},
        {"g", h + "/Games/bound", As::User, "it is a mount point", true},
        // Root owns every system folder: only its home folder is its own.
        {"g", "/var/tmp", As::Root, "it is a system folder"},
        {"g", "/var/opt", As::Root, "it is a system folder"},
        {"g", "/opt", As::Root, "it is a system folder"},
        {"g", "/srv", As::Root, "it is a system folder"},
        {"g", r + "/disk/quake", As::Root, "it is outside the home folder and the user is root"},
        {"g", r + "/disk/doom", As::Root, "it is outside the home folder and the user is root"},
        {"g", r + "/disk/quake", As::User, "allowed"},
        {"quake", h + "/Games/quake", As::Root, "allowed"},
        // One folder through a pool and by its disk's name, either way round; a disk's folder
        // holding another game known by the pool's name; a game of the pool alone.
        {"quake2-pool", h + "/Game Pool/quake2", As::User,
         "it is " + installed + "quake2-disk (through the fuse.mergerfs file system at " + h +
             "/Game Pool it is " + r + "/disk1/Games/quake2)",
         true, "Game Pool"},
        {"doom3-disk", r + "/disk2/Games/doom3", As::User, "it is " + installed + "doom3-pool",
         true, "Game Pool"},
        {"library", r + "/disk2/Games", As::User, "it holds " + installed + "doom3-pool", true,
         "Game Pool"},
        {"heretic", h + "/Game Pool/heretic", As::User, "allowed", true, "Game Pool"},
        // Reached from home across a mount point, a pool is not the home folder.
        {"heretic", h + "/Game Pool/heretic", As::Root,
         "it is outside the home folder and the user is root", true, "Game Pool"},
        // A user's folder shown from another (bindfs, the kernel's overlay), another game's folder
        // shown again.
        {"g", r + "/storage/docs", As::User, user_folder + h + "/Vorlagen", true, "Vorlagen"},
        {"g", r + "/storage/pub", As::User, user_folder + h + "/Shared", true, "Shared"},
        {"g", r + "/pub-up", As::User, user_folder + h + "/Shared", true, "Shared"},
        {"g", h + "/QuakeView/drive_c", As::User,
         "it lies inside " + installed + "quake (through the fuse.bindfs file system at " + h +
             "/QuakeView it is " + h + "/Games/quake/drive_c)",
         true, "QuakeView"},
        {"g", h + "/Mods/data", As::User,
         "it lies inside " + installed + "doom (through the overlay file system at " + h +
             "/Mods it is " + h + "/Games/doom/data)",
         true, "Mods"},
        {"g", h + "/FuseOv/game", As::User,
         "it is on the fuse.fuse-overlayfs file system at " + h +
             "/FuseOv, which may show another folder again under this name: it is not known "
             "which folders it shows",
         true, "FuseOv"},
        // Another user's folder bound into the home folder, and the user's own there.
        {"g", h + "/shared/team/project", As::User,
         "it is outside the home folder and not owned by the user", true},
        {"g", h + "/shared/mine", As::User, "allowed", true},
        {"g", h + "/shared/mine", As::Root, "it is outside the home folder and the user is root",
         true},
    };
    // Cases whose mount or view is missing are skipped here and listed at the end.
    for (const Case& c : cases) {
        if ((c.mount && !mounts) || (!c.view.empty() && !view_mounted(c.view)))
            continue;
        // The places come from the environment set above, with the XDG variables and
        // user-dirs.dirs read for `home`.
        GameFolderPlaces places = GameFolderPlaces::from_environment(home);
        places.user = c.as == As::Root ? 0 : ordinary_user();
        // Only the row with both the case's slug and its folder is left out. For example, the
        // diablo case at Games/prefix keeps battlenet's row for the same folder and is refused as
        // "it is the folder of the installed game battlenet".
        for (const InstalledGame& row : rows)
            if (row.slug != c.slug || row.folder != c.folder)
                places.other_games.push_back(row);
        EXPECT_EQ(verdict(check_game_folder(c.folder, places)), c.verdict)
            << c.folder << (c.as == As::Root ? " as root" : "");
    }
    // The reverse direction: another game lies on the fuse-overlayfs view, so even an ordinary
    // folder elsewhere cannot be shown to differ from it.
    if (view_mounted("FuseOv")) {
        // A place whose folders cannot be known may be any folder, the game's too.
        GameFolderPlaces places = GameFolderPlaces::from_environment(home);
        places.user = ordinary_user();
        places.other_games.push_back({"fo-game", h + "/FuseOv/game"});
        EXPECT_EQ(verdict(check_game_folder(h + "/Games/quake", places)),
                  "the folder of the installed game fo-game is on the fuse.fuse-overlayfs file "
                  "system at " +
                      h +
                      "/FuseOv, which may show this folder again under another name: it is not "
                      "known which folders it shows");
    }
    if (view_mounted("Game Pool")) {
        GameFolderPlaces places = GameFolderPlaces::from_environment(home);
        places.user = ordinary_user();
        // A game of the pool alone goes from the disk that holds it.
        places.other_games = rows;
        auto heretic = check_game_folder(h + "/Game Pool/heretic", places);
        ASSERT_EQ(verdict(heretic), "allowed");
        EXPECT_EQ(std::get<CheckedGameFolder>(heretic).remove().value_or("removed"), "removed");
        // The folder goes from disk1, which holds it, while the other disks' games behind the pool
        // stay.
        EXPECT_FALSE(fs::exists(root / "disk1/Games/heretic"));
        EXPECT_TRUE(fs::exists(root / "disk1/Games/quake2"));
        EXPECT_TRUE(fs::exists(root / "disk2/Games/doom3"));
    }
    // No case deleted through the bindfs view of storage/docs.
    EXPECT_TRUE(fs::exists(root / "storage/docs/letters"));
    // The FUSE and overlay views go first. Their destructors unmount them before the bind and
    // tmpfs mounts beneath are taken down.
    fuse.clear();
    overlays.clear();
    if (mounts) {
        ::umount((home / "shared").c_str());
        ::umount((home / "Games/bound").c_str());
        ::umount((home / "Games/disk").c_str());
    }
    // Reported as a skip only after every case that could run has run, so their failures still
    // count.
    QStringList skipped;
    for (const auto& [name, why] : not_mounted)
        if (!why.isEmpty())
            skipped << QString::fromStdString(name) + ": " + why;
    if (!mounts)
        skipped << "no private mount namespace here";
    if (!skipped.isEmpty())
        GTEST_SKIP() << "the cases of views did not run: " << skipped.join("; ").toStdString();
}

// The number of descriptors this process has open.
rlim_t open_descriptors() {
    // The listing holds a descriptor of its own while it is counted. The number is therefore one
    // above what stays open once it returns.
    const auto fds = fs::directory_iterator("/proc/self/fd");
    return static_cast<rlim_t>(std::distance(fs::begin(fds), fs::end(fds)));
}

// Tens of thousands of levels, deleted whole while only a few more descriptors may be opened.
TEST(LutrisGameFolder, ADeepFolderIsDeletedWithFewDescriptors) {
    QTemporaryDir root;
    const fs::path base = root.path().toStdString();
    // In memory where a mount can be had: on a busy disk the levels take long to make and delete.
    std::optional<vorel::test::SmallTmpfs> memory;
    // 20000 folders and 20 files need far fewer than the 50000 inodes allowed here.
    if (private_mounts())
        memory.emplace(base, "size=256m,nr_inodes=50000");
    fs::create_directories(base / "Games/deep");
    // Every level adds "/d", so the deepest path is about 40000 bytes long, far beyond what a
    // single path may be. Both building and deleting therefore have to work relative to
    // descriptors.
    constexpr int kLevels = 20000;
    {
        // Each level is made and opened relative to the previous level's descriptor, never by
        // path.
        vorel::FileDescriptor level(
            ::open((base / "Games/deep").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        for (int i = 0; i < kLevels; ++i) {
            ASSERT_EQ(::mkdirat(level.get(), "d", 0755), 0) << i;
            // A file every thousand levels, at i = 0, 1000, ... 19000, 20 in all, so the deletion
            // has files to unlink as well as folders. The temporary descriptor is closed right
            // away.
            if (i % 1000 == 0)
                vorel::FileDescriptor(
                    ::openat(level.get(), "save", O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
            level = vorel::FileDescriptor(
                ::openat(level.get(), "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            ASSERT_GE(level.get(), 0) << i;
        }
    }
    // `base` acts as the home folder, so Games/deep is an ordinary game folder.
    auto check = check_game_folder((base / "Games/deep").native(), user_places(base));
    ASSERT_EQ(verdict(check), "allowed");

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    // The soft limit becomes the count of open descriptors plus 16, leaving the removal about 16
    // new descriptors for 20000 levels.
    low.rlim_cur = open_descriptors() + 16;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    const std::string outcome = std::get<CheckedGameFolder>(check).remove().value_or("removed");
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(outcome, "removed");
    EXPECT_FALSE(fs::exists(base / "Games/deep"));
    // Only the checked folder goes; its parent Games stays.
    EXPECT_TRUE(fs::is_directory(base / "Games"));
}

}  // namespace
