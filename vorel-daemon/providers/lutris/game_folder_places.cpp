#include "vorel-daemon/providers/lutris/game_folder_places.h"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <optional>

#include "vorel-daemon/support/xdg_user_dirs.h"

namespace vorel::daemon::providers::lutris {

namespace fs = std::filesystem;

namespace {

using Reach = ProtectedFolder::Reach;

constexpr std::array<const char*, 8> kUserFolders = {
    "Desktop", "Documents", "Downloads", "Music", "Pictures", "Public", "Templates", "Videos"};

// The variable's folder when it names one; the XDG rules ignore a relative one.
std::optional<fs::path> folder_from(const char* variable) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value != '/')
        return std::nullopt;
    return fs::path(value);
}

void add(GameFolderPlaces& places, const fs::path& path, const std::string& kind, Reach reach) {
    places.protected_folders.push_back({path, kind + " " + path.native(), reach});
}

void add_user_folder(GameFolderPlaces& places, const fs::path& path) {
    add(places, path, "the user's folder", Reach::Itself);
}
void add_base_folder(GameFolderPlaces& places, const fs::path& path) {
    add(places, path, "the desktop's base folder", Reach::Children);
}
void add_flatpak_installation(GameFolderPlaces& places, const fs::path& path) {
    add(places, path, "the Flatpak installation", Reach::Tree);
}

}  // namespace

GameFolderPlaces GameFolderPlaces::defaults(const fs::path& home, uid_t user) {
    GameFolderPlaces places{home, user, {}, {}};
    for (const char* name : kUserFolders)
        add_user_folder(places, home / name);
    // The sources before the base folders that hold them: a refusal names the closer one.
    add(places, home / ".appimages", "the AppImage folder", Reach::Tree);
    add(places, home / ".local/share/vorel", "this system's records", Reach::Tree);
    add_flatpak_installation(places, home / ".local/share/flatpak");
    add_flatpak_installation(places, "/var/lib/flatpak");
    for (const char* base : {".local", ".local/share", ".config", ".cache", ".local/state"})
        add_base_folder(places, home / base);
    return places;
}

GameFolderPlaces GameFolderPlaces::from_environment(const fs::path& home) {
    GameFolderPlaces places = defaults(home, ::geteuid());
    const fs::path data_home = folder_from("XDG_DATA_HOME").value_or(home / ".local/share");
    add_flatpak_installation(places,
                             folder_from("FLATPAK_USER_DIR").value_or(data_home / "flatpak"));
    if (auto system = folder_from("FLATPAK_SYSTEM_DIR"))
        add_flatpak_installation(places, *system);
    for (const char* variable :
         {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        if (auto base = folder_from(variable))
            add_base_folder(places, *base);
    const fs::path config_home = folder_from("XDG_CONFIG_HOME").value_or(home / ".config");
    for (const fs::path& folder : read_xdg_user_dirs(config_home, home))
        add_user_folder(places, folder);
    return places;
}

}  // namespace vorel::daemon::providers::lutris
