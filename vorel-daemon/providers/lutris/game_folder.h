#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "vorel-daemon/providers/lutris/game_folder_places.h"

namespace vorel::daemon::providers::lutris {

// A database row's folder is outside input (the client, or anything else that writes the file,
// puts it there), so it is deleted only when all of these hold, for the folder as stated and for
// the folder where it really leads (its parents' symbolic links resolved, its own name kept):
// - the text is an absolute, normalised path without control characters (the system reads a
//   path only up to a NUL, so text going on after one would name another folder than the one
//   checked);
// - it is not the root, a system folder, the home folder or a folder holding it, nor inside or
//   above one of the Lutris client's own data folders, nor one of the `places` (the user's and the
//   desktop's folders, a folder directly in the home folder whose name begins with ".", another
//   installed game's folder) or a folder holding one, and it lies at least two levels below the
//   root;
// - it is not a mount point and lies on its parent's file system;
// - outside the home folder it is moreover the user's own (owned by the effective user), and the
//   user is not root, so that a game on a second disk can be removed but no one else's data;
// - the rules on what it is, holds or lies in hold as well for what the folders are (device and
//   inode of the folder, of each folder on the way up to it and of each folder inside it), so
//   that no other name of a kept folder (a bind mount, another letter case on a disk that
//   ignores it) lets it through;
// - walked whole before anything is deleted, it holds no mount point and nothing this process
//   cannot delete (an immutable or append-only file, a folder it may not empty, another user's
//   file in a folder with the sticky bit).

// The rules that the text alone decides, for the folder as stated: the reason it is refused, or
// none. Touches no file.
std::optional<std::string> refuse_game_folder(std::string_view text,
                                              const GameFolderPlaces& places);

// A folder that passed every rule, held by its open parent folder and its name: the deletion acts
// on the very folder that was checked, whatever happens to the path's text meanwhile.
class CheckedGameFolder {
public:
    struct Handles;
    explicit CheckedGameFolder(std::unique_ptr<Handles> handles);
    CheckedGameFolder(CheckedGameFolder&&) noexcept;
    CheckedGameFolder& operator=(CheckedGameFolder&&) noexcept;
    ~CheckedGameFolder();

    // Where the folder really is (parents resolved).
    const std::filesystem::path& resolved() const;

    // Deletes the folder with everything in it: the system's error text, or none. Symbolic
    // links, the folder itself included, are removed as links and never followed, and no folder
    // of another file system (a mount inside the game folder) is entered. Anything but a folder
    // or a link is not deleted ("Not a directory"). A first failure does not stop the deletion of
    // the rest; it is what is reported. However deep the folder, only a few descriptors are open
    // at a time.
    std::optional<std::string> remove();

private:
    std::unique_ptr<Handles> handles_;
};

// Nothing exists at the folder's path (symbolic links followed): there is nothing to delete.
struct NoGameFolder {};
// The folder must not be deleted, and why.
struct GameFolderRefusal {
    std::string reason;
};
using GameFolderCheck = std::variant<NoGameFolder, GameFolderRefusal, CheckedGameFolder>;

// Applies every rule above to a row's folder text. Blocks on the file system.
GameFolderCheck check_game_folder(std::string_view text, const GameFolderPlaces& places);

}  // namespace vorel::daemon::providers::lutris
