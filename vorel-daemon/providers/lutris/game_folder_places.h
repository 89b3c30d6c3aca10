#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vorel::daemon::providers::lutris {

// A folder that a game folder must not be nor hold; `reach` says what else around it is refused.
struct ProtectedFolder {
    enum class Reach {
        Itself,    // the folder and every folder above it
        Children,  // and every folder directly in it
        Tree,      // and everything inside it
    };
    std::filesystem::path path;
    std::string what;  // names it in a refusal: "the user's folder /home/ann/Documents"
    Reach reach = Reach::Itself;
};

// Another game that the client's database counts as installed, as its row states it.
struct InstalledGame {
    std::string slug;
    std::string folder;
};

// What a game folder is judged against besides the operating system's own folders.
struct GameFolderPlaces {
    std::filesystem::path home;
    // The effective user: outside the home folder only its own folders are deleted, and for root
    // (a service of root's session, for whom every system folder is its own) none at all.
    uid_t user = 0;
    std::vector<ProtectedFolder> protected_folders;
    // Their files are never deleted with another game's (a library folder holding games, two
    // games in one Wine prefix, a game inside another's prefix).
    std::vector<InstalledGame> other_games;

    // The folders of `home` at their usual places: the user's folders (Desktop, Documents, ...),
    // the desktop's base folders (~/.local and what is directly in it, ~/.config, ~/.cache), the
    // AppImage folder, the Flatpak installations and this system's records.
    static GameFolderPlaces defaults(const std::filesystem::path& home, uid_t user);
    // The defaults, the effective user, and the places the environment moves elsewhere:
    // XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_STATE_HOME, FLATPAK_USER_DIR,
    // FLATPAK_SYSTEM_DIR and the user folders of "user-dirs.dirs". Reads that file.
    static GameFolderPlaces from_environment(const std::filesystem::path& home);
};

}  // namespace vorel::daemon::providers::lutris
