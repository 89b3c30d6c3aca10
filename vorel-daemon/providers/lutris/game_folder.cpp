#include "vorel-daemon/providers/lutris/game_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>
#include <vector>

#include "libvorel/control_text.h"
#include "libvorel/file_descriptor.h"
#include "libvorel/file_identity.h"
#include "vorel-daemon/providers/lutris/folder_views.h"

namespace vorel::daemon::providers::lutris {

namespace fs = std::filesystem;

namespace {

// Trees of the operating system: nothing in them is a game folder.
constexpr std::array<const char*, 19> kSystemTrees = {
    "/bin",     "/boot",    "/dev",      "/etc",       "/lib",        "/lib32", "/lib64",
    "/libx32",  "/proc",    "/run",      "/sbin",      "/sys",        "/usr",   "/var/cache",
    "/var/lib", "/var/log", "/var/mail", "/var/spool", "/var/backups"};
// Removable disks are mounted below it (udisks), so a game there is the user's, not the system's.
constexpr const char* kRemovableMedia = "/run/media";
// Top folders that hold other people's data; refused themselves (a home of "/" would otherwise
// let them through).
constexpr std::array<const char*, 12> kTopFolders = {
    "/",      "/home", "/root",    "/opt",     "/srv", "/mnt",
    "/media", "/tmp",  "/var/tmp", "/var/opt", "/var", "/run/media"};
// The Lutris client's own data below the home folder.
constexpr std::array<const char*, 4> kLutrisData = {".local/share/lutris", ".config/lutris",
                                                    ".cache/lutris", ".var/app/net.lutris.Lutris"};

// Whether `inner` is `outer` or lies below it, comparing whole components.
bool within(const fs::path& inner, const fs::path& outer) {
    auto [o, i] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return o == outer.end();
}

// Without a trailing separator: "/a/b/" names the same folder as "/a/b".
fs::path without_trailing_separator(fs::path path) {
    if (!path.has_filename() && path.has_relative_path())
        path = path.parent_path();
    return path;
}

std::size_t levels_below_root(const fs::path& path) {
    const fs::path relative = path.relative_path();
    return static_cast<std::size_t>(std::distance(relative.begin(), relative.end()));
}

std::string error_text(int error) {
    return std::error_code(error, std::generic_category()).message();
}

std::optional<std::string> refuse_text(std::string_view text) {
    if (has_control_characters(text))
        return "it holds a control character";
    const fs::path folder{std::string(text)};
    if (!folder.is_absolute())
        return "it is not an absolute path";
    // Compared as text: paths compare equal component by component, "//" and all.
    if (folder.lexically_normal().native() != folder.native())
        return "it is not a normalised path";
    return std::nullopt;
}

// A folder text of another row in the form folders are compared in; none for text that names
// no folder at all.
std::optional<fs::path> comparable(std::string_view text) {
    // A relative or broken text says nothing of where the other game lies; the client would not
    // find such a folder either.
    if (text.empty() || has_control_characters(text) || !fs::path(std::string(text)).is_absolute())
        return std::nullopt;
    return without_trailing_separator(fs::path(std::string(text)).lexically_normal());
}

// The home folder, the client's data folders, the protected folders and the other games'
// folders, in every form a folder is compared with.
struct Places {
    std::vector<fs::path> homes;
    std::vector<fs::path> lutris_data;
    std::vector<ProtectedFolder> protected_folders;
    std::vector<ProtectedFolder> other_games;

    void add_home(const fs::path& home) {
        homes.push_back(home);
        for (const char* data : kLutrisData)
            lutris_data.push_back(home / data);
    }
};

// The protected folders of `places` as stated.
std::vector<ProtectedFolder> stated_protected(const GameFolderPlaces& places) {
    std::vector<ProtectedFolder> folders;
    for (const ProtectedFolder& folder : places.protected_folders)
        folders.push_back({without_trailing_separator(folder.path.lexically_normal()), folder.what,
                           folder.reach});
    return folders;
}

// The folders of the other installed games as stated, nothing in them to be deleted.
std::vector<ProtectedFolder> stated_other_games(const GameFolderPlaces& places) {
    std::vector<ProtectedFolder> folders;
    for (const InstalledGame& game : places.other_games)
        if (auto folder = comparable(game.folder))
            folders.push_back({*folder, "the folder of the installed game " + game.slug,
                               ProtectedFolder::Reach::Tree});
    return folders;
}

// Of the folders that `folder` is, holds or lies in, the one it is closest to: being a folder
// tells more than holding it, holding more than lying somewhere below it.
std::optional<std::string> refuse_protected(const fs::path& folder,
                                            const std::vector<ProtectedFolder>& protected_folders) {
    using Reach = ProtectedFolder::Reach;
    for (const ProtectedFolder& kept : protected_folders)
        if (folder == kept.path)
            return "it is " + kept.what;
    for (const ProtectedFolder& kept : protected_folders)
        if (within(kept.path, folder))
            return "it holds " + kept.what;
    for (const ProtectedFolder& kept : protected_folders) {
        if (kept.reach == Reach::Children && folder.parent_path() == kept.path)
            return "it lies directly in " + kept.what;
        if (kept.reach == Reach::Tree && within(folder, kept.path))
            return "it lies inside " + kept.what;
    }
    return std::nullopt;
}

// The system's folders, the home folder and what holds it: no game's folder in any case.
std::optional<std::string> refuse_system_place(const fs::path& folder, const Places& places) {
    if (folder == fs::path("/"))
        return "it is the root folder";
    const bool removable_media = within(folder, kRemovableMedia);
    for (const char* tree : kSystemTrees)
        if (within(folder, tree) && !removable_media)
            return "it is a system folder";
    for (const char* top : kTopFolders)
        if (folder == fs::path(top))
            return "it is a system folder";
    for (const fs::path& home : places.homes) {
        if (folder == home)
            return "it is the home folder";
        if (within(home, folder))
            return "it holds the home folder";
    }
    return std::nullopt;
}

std::optional<std::string> refuse_place(const fs::path& folder, const Places& places) {
    if (auto reason = refuse_system_place(folder, places))
        return reason;
    for (const fs::path& lutris : places.lutris_data)
        if (within(folder, lutris) || within(lutris, folder))
            return "it holds the Lutris client's data";
    if (auto reason = refuse_protected(folder, places.protected_folders))
        return reason;
    // ~/.ssh, ~/.gnupg, ~/.mozilla and the like: the user's own settings and keys, never a game.
    for (const fs::path& home : places.homes)
        if (folder.parent_path() == home && folder.filename().native().starts_with('.'))
            return "it is a hidden folder of the home folder";
    if (levels_below_root(folder) < 2)
        return "it is less than two levels below the root folder";
    return std::nullopt;
}

// A row naming such a folder is a mistaken location, not a game whose files are there: taken
// at its word it would keep every other game from being removed. Its folder itself stays refused.
bool mistaken_location(const fs::path& folder, const Places& places) {
    return refuse_system_place(folder, places) || levels_below_root(folder) < 2;
}

using Descriptor = std::unique_ptr<vorel::FileDescriptor>;

Descriptor adopt(int fd) {
    return fd < 0 ? nullptr : std::make_unique<vorel::FileDescriptor>(fd);
}

using vorel::FileIdentity;

struct Examined {
    mode_t type = 0;
    mode_t mode = 0;
    uid_t owner = 0;
    dev_t device = 0;
    ino_t inode = 0;
    bool mount_root = false;
    bool unchangeable = false;  // immutable or append-only: its name cannot be removed

    bool same_object(const Examined& other) const {
        return type == other.type && identity() == other.identity();
    }
    FileIdentity identity() const { return {device, inode}; }
};

bool has_attribute(const struct statx& info, std::uint64_t attribute) {
    return (info.stx_attributes_mask & attribute) != 0 && (info.stx_attributes & attribute) != 0;
}

// What `name` in the open folder `dir` is (the folder itself with an empty name and
// AT_EMPTY_PATH): 0, or the system's error number.
int examine(int dir, const char* name, int flags, Examined& out) {
    struct statx info {};
    if (::statx(dir, name, flags | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_MODE | STATX_UID | STATX_INO,
                &info) != 0)
        return errno;
    out.type = info.stx_mode & S_IFMT;
    out.mode = info.stx_mode & ~S_IFMT;
    out.owner = info.stx_uid;
    out.device = makedev(info.stx_dev_major, info.stx_dev_minor);
    out.inode = info.stx_ino;
    out.mount_root = has_attribute(info, STATX_ATTR_MOUNT_ROOT);
    out.unchangeable =
        has_attribute(info, STATX_ATTR_IMMUTABLE) || has_attribute(info, STATX_ATTR_APPEND);
    return 0;
}

// Opens a resolved folder one component at a time without following any link: a component that
// has become a link since the path was resolved fails instead of leading elsewhere. `chain` gets
// what each folder on the way is, the root first.
Descriptor open_resolved_folder(const fs::path& folder, int& error, std::vector<Examined>& chain) {
    Descriptor current = adopt(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    const auto note = [&] {
        Examined examined;
        if (const int failure = examine(current->get(), "", AT_EMPTY_PATH, examined)) {
            errno = failure;
            current.reset();
            return;
        }
        chain.push_back(examined);
    };
    if (current)
        note();
    for (const fs::path& part : folder.relative_path()) {
        if (!current)
            break;
        if (part.empty())
            continue;
        current = adopt(
            ::openat(current->get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (current)
            note();
    }
    error = current ? 0 : errno;
    return current;
}

struct DirectoryClose {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// The first failure of a deletion, which goes on with the rest after it.
class FirstError {
public:
    void keep(int error) {
        if (!text_)
            text_ = error_text(error);
    }
    void keep(std::string text) {
        if (!text_)
            text_ = std::move(text);
    }
    const std::optional<std::string>& text() const { return text_; }

private:
    std::optional<std::string> text_;
};

// The names in the open folder `folder`. Read whole before anything is deleted, since a listing
// that changes while it is read may skip entries.
std::vector<std::string> list_names(int folder, FirstError& failure) {
    std::vector<std::string> names;
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) {
        failure.keep(errno);
        return names;
    }
    std::unique_ptr<DIR, DirectoryClose> dir(::fdopendir(listing));
    if (!dir) {
        failure.keep(errno);
        ::close(listing);
        return names;
    }
    errno = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    if (errno != 0)
        failure.keep(errno);
    return names;
}

// Views of views followed to what they show; one deeper is not known.
constexpr int kViewDepth = 8;

// Folders a walk keeps open at once; deeper in, a parent is opened again through ".." when it is
// reached back, so a folder of any depth costs no more descriptors than this.
constexpr std::size_t kOpenFolders = 8;

// One folder on the way down: what it is, where it is in its parent, and what is left in it.
struct Level {
    std::string name;  // in the folder above; empty for the game folder itself
    Examined examined;
    Descriptor folder;  // closed while deeper levels hold the descriptors
    std::vector<std::string> pending;
};

// What a walk does with one entry of a folder.
enum class Step {
    Descend,  // a folder: walk into it, and leave it once it is done
    Next,     // go on with the next entry
    Stop,     // end the walk here
};

// Where `name` in the deepest of `levels` lies below the walk's top folder.
fs::path path_below(const std::vector<Level>& levels, const std::string& name) {
    fs::path path;
    for (std::size_t i = 1; i < levels.size(); ++i)
        path /= levels[i].name;
    return path / name;
}

// Walks everything inside the open folder `top` (examined as `examined`) without recursion:
// `visit(levels, folder, name, entry)` decides on each entry of the deepest level's open folder,
// `leave(parent, done)` is told of each folder below the top once everything in it was visited.
// Failures to read or reach a folder are kept in `failure` and that folder is skipped.
template <typename Visit, typename Leave>
void walk_contents(Descriptor top, const Examined& examined, FirstError& failure, Visit visit,
                   Leave leave) {
    std::vector<Level> levels;
    levels.push_back({"", examined, std::move(top), {}});
    levels.back().pending = list_names(levels.back().folder->get(), failure);
    // Open are the game folder and the levels from this one down.
    std::size_t first_open = 1;
    while (!levels.empty()) {
        if (levels.back().pending.empty()) {
            if (levels.size() == 1)
                return;  // the top folder itself is the caller's
            Level done = std::move(levels.back());
            levels.pop_back();
            Level& parent = levels.back();
            if (!parent.folder) {
                // Reached back through "..", the folder must be the very one left on the way
                // down; one moved meanwhile would lead the walk elsewhere.
                parent.folder = adopt(::openat(done.folder->get(), "..",
                                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                Examined reopened;
                if (!parent.folder)
                    return failure.keep(errno);
                if (const int error = examine(parent.folder->get(), "", AT_EMPTY_PATH, reopened))
                    return failure.keep(error);
                if (!reopened.same_object(parent.examined))
                    return failure.keep("a folder was moved while it was being walked through");
                first_open = levels.size() - 1;
            }
            done.folder.reset();
            leave(parent.folder->get(), done);
            continue;
        }
        const std::string name = std::move(levels.back().pending.back());
        levels.back().pending.pop_back();
        const int folder = levels.back().folder->get();
        Examined entry;
        if (const int error = examine(folder, name.c_str(), AT_SYMLINK_NOFOLLOW, entry)) {
            if (error != ENOENT)
                failure.keep(error);
            continue;
        }
        const Step step = visit(levels, folder, name, entry);
        if (step == Step::Stop)
            return;
        if (step == Step::Next)
            continue;
        Descriptor child =
            adopt(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!child) {
            if (errno != ENOENT)
                failure.keep(errno);
            continue;
        }
        Examined opened;
        if (const int error = examine(child->get(), "", AT_EMPTY_PATH, opened)) {
            failure.keep(error);
            continue;
        }
        if (!opened.same_object(entry)) {
            failure.keep(EBUSY);
            continue;
        }
        if (levels.size() + 1 - first_open == kOpenFolders) {
            // The shallowest open level below the game folder gives up its descriptor.
            levels[first_open].folder.reset();
            ++first_open;
        }
        levels.push_back({name, opened, std::move(child), {}});
        levels.back().pending = list_names(levels.back().folder->get(), failure);
    }
}

// Deletes everything inside the open folder `top` (examined as `examined`), which lies on
// `device`.
void remove_contents(Descriptor top, const Examined& examined, dev_t device, FirstError& failure) {
    const auto visit = [&](const std::vector<Level>&, int folder, const std::string& name,
                           const Examined& entry) {
        const bool is_folder = entry.type == S_IFDIR;
        // Another file system's folder (a mount inside the game folder) is never entered: its
        // removal below then fails as busy and nothing in it is touched.
        if (is_folder && !entry.mount_root && entry.device == device)
            return Step::Descend;  // deleted once it is empty
        if (::unlinkat(folder, name.c_str(), is_folder ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT)
            failure.keep(errno);
        return Step::Next;
    };
    const auto leave = [&](int parent, const Level& done) {
        if (::unlinkat(parent, done.name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
            failure.keep(errno);
    };
    walk_contents(std::move(top), examined, failure, visit, leave);
}

// Why a name in `folder` (examined as `holder`) cannot be removed by this process, as far as
// can be told without trying: none when it can.
std::optional<std::string> why_not_removable(int folder, const Examined& holder,
                                             const Examined& entry) {
    if (entry.unchangeable)
        return "it is immutable or append-only";
    if (::faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) != 0)
        return "its folder is not writable: " + error_text(errno);
    // A folder with the sticky bit lets only the owner of an entry, or of the folder, remove it.
    const uid_t self = ::geteuid();
    if ((holder.mode & S_ISVTX) != 0 && self != 0 && entry.owner != self && holder.owner != self)
        return "it is another user's in a folder that lets only owners remove names";
    return std::nullopt;
}

// The folders a game folder must not hold, known by what they are.
struct HeldLandmark {
    FileIdentity identity;
    std::string what;  // "the home folder", "the user's folder /home/ann/Documents"
};

// Walks the whole game folder before anything is deleted: the reason it cannot go whole, or
// none. `top` is the game folder, at `shown` for the texts.
std::optional<std::string> survey_contents(Descriptor top, const Examined& examined,
                                           const fs::path& shown,
                                           const std::vector<HeldLandmark>& landmarks) {
    std::optional<std::string> refusal;
    const auto visit = [&](const std::vector<Level>& levels, int folder, const std::string& name,
                           const Examined& entry) {
        // Spelled out only for a refusal: built for every entry it would cost a deep folder
        // the square of its depth.
        const auto where = [&] { return (shown / path_below(levels, name)).native(); };
        if (entry.mount_root || entry.device != examined.device) {
            refusal = "it holds the mount point " + where();
            return Step::Stop;
        }
        if (auto why = why_not_removable(folder, levels.back().examined, entry)) {
            refusal = "it holds " + where() + ", which cannot be deleted: " + *why;
            return Step::Stop;
        }
        if (entry.type != S_IFDIR)
            return Step::Next;
        for (const HeldLandmark& landmark : landmarks)
            if (landmark.identity == entry.identity()) {
                refusal = "it holds " + landmark.what;
                return Step::Stop;
            }
        if (::faccessat(folder, name.c_str(), R_OK | W_OK | X_OK, AT_EACCESS) != 0) {
            refusal = "it holds " + where() + ", which cannot be emptied: " + error_text(errno);
            return Step::Stop;
        }
        return Step::Descend;
    };
    FirstError failure;
    walk_contents(std::move(top), examined, failure, visit, [](int, const Level&) {});
    if (refusal)
        return refusal;
    if (failure.text())
        return "it cannot be walked through: " + *failure.text();
    return std::nullopt;
}

// The places a game folder is compared with, known by what they are: every name of one (a
// link, a bind mount, another letter case on a disk that ignores it) is the same place.
class Landmarks {
public:
    // What the folder at `path` (links followed) is: 0, or the system's error number.
    static int identify(const fs::path& path, FileIdentity& out) {
        std::error_code error;
        const vorel::HeldFile held = vorel::HeldFile::open(path, error, true);
        if (error)
            return error.value();
        if (!S_ISDIR(held.mode()))
            return ENOTDIR;
        out = held.identity();
        return 0;
    }

    enum class Kind { SystemTree, SystemTop, RemovableMedia, Home, LutrisData, Kept };

    explicit Landmarks(const FolderViews& views) : views_(views) {}

    // Adds the folder at `path` (links followed) when one is there, and, where it lies beneath a
    // FUSE or overlay mount, the folders it shows: the reason the check cannot go on otherwise.
    std::optional<std::string> add(const fs::path& path, Kind kind, std::string what,
                                   ProtectedFolder::Reach reach = ProtectedFolder::Reach::Itself,
                                   int depth = 0) {
        FileIdentity identity;
        if (const int error = identify(path, identity)) {
            if (error == ENOENT || error == ENOTDIR || error == ELOOP)
                return std::nullopt;
            return what + " cannot be examined: " + error_text(error);
        }
        landmarks_.push_back({identity, kind, what, reach, path});
        // The system's own folders are never shown from a user's: only the user's places are
        // followed to what they show.
        if (kind != Kind::Home && kind != Kind::LutrisData && kind != Kind::Kept)
            return std::nullopt;
        std::error_code error;
        const fs::path real = fs::canonical(path, error);
        if (error)
            return what + " cannot be resolved: " + error.message();
        const FolderView view = views_.view_of(real, identity.device, identity.inode);
        if (view.kind == FolderView::Kind::Unknown || depth >= kViewDepth) {
            // It may be any folder shown again, the game's own too.
            if (!doubt_)
                doubt_ =
                    what + " is on " + view.named() +
                    ", which may show this folder again under another name: " +
                    (depth >= kViewDepth ? "it shows views of views too deep to follow" : view.why);
            return std::nullopt;
        }
        for (const fs::path& backing : view.backings)
            if (auto failure = add(backing, kind, what, reach, depth + 1))
                return failure;
        return std::nullopt;
    }

    // Why a place beneath a view whose folders cannot be known may be the game's folder: none
    // when every place is known.
    const std::optional<std::string>& doubt() const { return doubt_; }

    // Whether every place is still what it was when it was added. A disk that ignores letter
    // case may number a folder anew once nothing holds it, and holding every place open while
    // the check lasts would cost a descriptor per installed game: a place renumbered meanwhile
    // is found here instead.
    bool unchanged() const {
        return std::all_of(landmarks_.begin(), landmarks_.end(), [](const Landmark& landmark) {
            FileIdentity identity;
            return identify(landmark.path, identity) == 0 && identity == landmark.identity;
        });
    }

    // Whether `path` (links followed) is one of the system's places or the home folder: a row
    // naming such a place is a mistaken location, not another game.
    bool is_system_place(const fs::path& path) const {
        FileIdentity identity;
        if (identify(path, identity) != 0)
            return false;
        return std::any_of(landmarks_.begin(), landmarks_.end(), [&](const Landmark& landmark) {
            return landmark.identity == identity &&
                   (landmark.kind == Kind::SystemTree || landmark.kind == Kind::SystemTop ||
                    landmark.kind == Kind::Home);
        });
    }

    // The rules for a folder that is `self` and lies in the folders `chain` (the root first,
    // its parent last), named `name` in its parent: the reason it is refused, or none.
    std::optional<std::string> refuse(const FileIdentity& self,
                                      const std::vector<FileIdentity>& chain,
                                      const std::string& name) const {
        using Reach = ProtectedFolder::Reach;
        const auto in_chain = [&](const Landmark& landmark) {
            return std::find(chain.begin(), chain.end(), landmark.identity) != chain.end();
        };
        for (const Landmark& landmark : landmarks_) {
            if (landmark.identity != self)
                continue;
            switch (landmark.kind) {
                case Kind::SystemTree:
                case Kind::SystemTop:
                    return "it is a system folder";
                case Kind::Home:
                    return "it is the home folder";
                case Kind::LutrisData:
                    return "it holds the Lutris client's data";
                case Kind::Kept:
                    return "it is " + landmark.what;
                case Kind::RemovableMedia:
                    break;
            }
        }
        const bool removable_media =
            std::any_of(landmarks_.begin(), landmarks_.end(), [&](const Landmark& landmark) {
                return landmark.kind == Kind::RemovableMedia && in_chain(landmark);
            });
        for (const Landmark& landmark : landmarks_) {
            if (!in_chain(landmark))
                continue;
            if (landmark.kind == Kind::SystemTree && !removable_media)
                return "it is a system folder";
            if (landmark.kind == Kind::LutrisData)
                return "it holds the Lutris client's data";
            if (landmark.kind == Kind::Kept && landmark.reach == Reach::Tree)
                return "it lies inside " + landmark.what;
        }
        if (chain.empty())
            return std::nullopt;
        for (const Landmark& landmark : landmarks_) {
            if (landmark.identity != chain.back())
                continue;
            if (landmark.kind == Kind::Kept && landmark.reach == Reach::Children)
                return "it lies directly in " + landmark.what;
            if (landmark.kind == Kind::Home && name.starts_with('.'))
                return "it is a hidden folder of the home folder";
        }
        return std::nullopt;
    }

    // What a game folder must not hold anywhere inside.
    std::vector<HeldLandmark> not_to_hold() const {
        std::vector<HeldLandmark> held;
        for (const Landmark& landmark : landmarks_)
            if (landmark.kind == Kind::Home || landmark.kind == Kind::LutrisData ||
                landmark.kind == Kind::Kept)
                held.push_back({landmark.identity, landmark.what});
        return held;
    }

private:
    struct Landmark {
        FileIdentity identity;
        Kind kind;
        std::string what;
        ProtectedFolder::Reach reach;
        fs::path path;
    };
    const FolderViews& views_;
    std::vector<Landmark> landmarks_;
    std::optional<std::string> doubt_;
};

}  // namespace

struct CheckedGameFolder::Handles {
    Descriptor parent;
    std::string name;
    Examined examined;
    fs::path resolved;
};

CheckedGameFolder::CheckedGameFolder(std::unique_ptr<Handles> handles)
    : handles_(std::move(handles)) {}
CheckedGameFolder::CheckedGameFolder(CheckedGameFolder&&) noexcept = default;
CheckedGameFolder& CheckedGameFolder::operator=(CheckedGameFolder&&) noexcept = default;
CheckedGameFolder::~CheckedGameFolder() = default;

const fs::path& CheckedGameFolder::resolved() const {
    return handles_->resolved;
}

std::optional<std::string> CheckedGameFolder::remove() {
    const int parent = handles_->parent->get();
    const char* name = handles_->name.c_str();
    Examined now;
    if (const int error = examine(parent, name, AT_SYMLINK_NOFOLLOW, now))
        return error == ENOENT ? std::nullopt : std::optional(error_text(error));
    if (!now.same_object(handles_->examined))
        return "it was replaced while it was being checked";
    if (now.type == S_IFLNK) {
        if (::unlinkat(parent, name, 0) != 0)
            return error_text(errno);
        return std::nullopt;
    }
    if (now.type != S_IFDIR)
        return error_text(ENOTDIR);

    // Nothing on another file system than the parent's is deleted: the folder itself may not
    // have become a mount point since it was checked.
    Examined above;
    if (const int error = examine(parent, "", AT_EMPTY_PATH, above))
        return error_text(error);
    if (now.mount_root || now.device != above.device)
        return "it is a mount point";
    Descriptor folder =
        adopt(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder)
        return error_text(errno);
    Examined opened;
    if (const int error = examine(folder->get(), "", AT_EMPTY_PATH, opened))
        return error_text(error);
    if (!opened.same_object(now))
        return "it was replaced while it was being checked";
    FirstError failure;
    remove_contents(std::move(folder), opened, above.device, failure);
    if (::unlinkat(parent, name, AT_REMOVEDIR) != 0 && errno != ENOENT)
        failure.keep(errno);
    return failure.text();
}

std::optional<std::string> refuse_game_folder(std::string_view text,
                                              const GameFolderPlaces& given) {
    if (auto reason = refuse_text(text))
        return reason;
    const fs::path home = without_trailing_separator(given.home.lexically_normal());
    if (!home.is_absolute())
        return "the home folder is not an absolute path";
    Places places;
    places.add_home(home);
    places.protected_folders = stated_protected(given);
    const fs::path folder = without_trailing_separator(fs::path(std::string(text)));
    if (auto reason = refuse_place(folder, places))
        return reason;
    for (ProtectedFolder& game : stated_other_games(given))
        if (!mistaken_location(game.path, places))
            places.other_games.push_back(std::move(game));
    return refuse_protected(folder, places.other_games);
}

namespace {

std::vector<FileIdentity> identities(const std::vector<Examined>& chain) {
    std::vector<FileIdentity> out;
    for (const Examined& folder : chain)
        out.push_back(folder.identity());
    return out;
}

// Whether the last folder of `chain` (the root first) is the home folder or lies in it on the
// home folder's own file system: one reached from it across a mount point (a bind mount of a
// shared folder, a second disk) is elsewhere, whatever its path says.
bool in_home_itself(const std::vector<Examined>& chain, const FileIdentity& home) {
    const auto at = std::find_if(chain.begin(), chain.end(),
                                 [&](const Examined& folder) { return folder.identity() == home; });
    if (at == chain.end())
        return false;
    return std::all_of(at + 1, chain.end(), [&](const Examined& folder) {
        return !folder.mount_root && folder.device == at->device;
    });
}

// Outside the home folder only the user's own folder, and for root none: root owns every
// system folder, so for root nothing outside its home folder is its own in that sense.
std::optional<std::string> refuse_owner(const Examined& folder, const std::vector<Examined>& chain,
                                        const std::optional<FileIdentity>& home, uid_t user) {
    if (home && in_home_itself(chain, *home) && !folder.mount_root &&
        folder.device == chain.back().device)
        return std::nullopt;
    if (user == 0)
        return "it is outside the home folder and the user is root";
    if (folder.owner != user)
        return "it is outside the home folder and not owned by the user";
    return std::nullopt;
}

// A folder a game folder is shown from, held by its open parent.
struct Reached {
    Descriptor parent;
    std::string name;
    Examined examined;
    fs::path resolved;
    std::string view;             // "the fuse.mergerfs file system at /home/ann/Games"
    std::vector<Examined> chain;  // the folders it lies in, the root first

    std::string through(const std::string& reason) const {
        return reason + " (through " + view + " it is " + resolved.native() + ")";
    }
};

// Follows the folder at `resolved` (examined as `examined`) to the folders it is shown from
// where it lies beneath a FUSE or overlay mount, judges each by what it is and where it lies as
// a game folder is judged, and adds them to `shown` (their owner and contents are the caller's):
// the reason one is refused, or none.
std::optional<std::string> judge_shown(const FolderViews& views, const Landmarks& landmarks,
                                       const fs::path& resolved, const Examined& examined,
                                       std::vector<Reached>& shown, int depth) {
    const FolderView view = views.view_of(resolved, examined.device, examined.inode);
    if (view.kind == FolderView::Kind::Own)
        return std::nullopt;
    if (view.kind == FolderView::Kind::Unknown || depth >= kViewDepth)
        return "it is on " + view.named() +
               ", which may show another folder again under this name: " +
               (depth >= kViewDepth ? "it shows views of views too deep to follow" : view.why);
    for (const fs::path& backing : view.backings) {
        Reached folder{nullptr, backing.filename().native(), {}, backing, view.named(), {}};
        std::error_code error;
        const fs::path real_parent = fs::canonical(backing.parent_path(), error);
        if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory)
            continue;  // that layer or branch holds nothing here
        if (error)
            return folder.through("it cannot be resolved: " + error.message());
        folder.resolved = real_parent / folder.name;
        int open_error = 0;
        std::vector<Examined> chain;
        folder.parent = open_resolved_folder(real_parent, open_error, chain);
        if (!folder.parent && (open_error == ENOENT || open_error == ENOTDIR))
            continue;
        if (!folder.parent)
            return folder.through("its parent folder cannot be opened: " + error_text(open_error));
        if (const int failure = examine(folder.parent->get(), folder.name.c_str(),
                                        AT_SYMLINK_NOFOLLOW, folder.examined)) {
            if (failure == ENOENT)
                continue;
            return folder.through("it cannot be examined: " + error_text(failure));
        }
        Examined parent;
        if (const int failure = examine(folder.parent->get(), "", AT_EMPTY_PATH, parent))
            return folder.through("its parent folder cannot be examined: " + error_text(failure));
        if (folder.examined.mount_root || folder.examined.device != parent.device)
            return folder.through("it is a mount point");
        if (auto reason =
                landmarks.refuse(folder.examined.identity(), identities(chain), folder.name))
            return folder.through(*reason);
        folder.chain = std::move(chain);
        const fs::path next = folder.resolved;
        const Examined next_examined = folder.examined;
        shown.push_back(std::move(folder));
        if (auto reason = judge_shown(views, landmarks, next, next_examined, shown, depth + 1))
            return reason;
    }
    return std::nullopt;
}

}  // namespace

GameFolderCheck check_game_folder(std::string_view text, const GameFolderPlaces& given) {
    const auto refused = [](std::string reason) { return GameFolderRefusal{std::move(reason)}; };
    if (auto reason = refuse_text(text))
        return refused(*reason);
    const fs::path home = without_trailing_separator(given.home.lexically_normal());
    if (!home.is_absolute())
        return refused("the home folder is not an absolute path");
    // The one path object that is checked and then opened: built once from the whole text.
    const fs::path stated = without_trailing_separator(fs::path(std::string(text)));
    if (!stated.has_relative_path())
        return refused("it is the root folder");

    // Where the folder really is: a parent that is a symbolic link (a ~/Games on another disk)
    // is followed, consistently for the checks and the deletion; the folder's own name is kept,
    // so a folder that is itself a link is removed as a link.
    std::error_code error;
    const fs::path real_parent = fs::canonical(stated.parent_path(), error);
    if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory)
        return NoGameFolder{};
    if (error)
        return refused("its parent folder cannot be resolved: " + error.message());
    const fs::path resolved = real_parent / stated.filename();
    int open_error = 0;
    std::vector<Examined> chain;
    Descriptor parent = open_resolved_folder(real_parent, open_error, chain);
    if (!parent && (open_error == ENOENT || open_error == ENOTDIR))
        return NoGameFolder{};
    if (!parent)
        return refused("its parent folder cannot be opened: " + error_text(open_error));
    const std::string name = stated.filename().native();
    Examined examined;
    if (const int failure = examine(parent->get(), name.c_str(), AT_SYMLINK_NOFOLLOW, examined))
        return failure == ENOENT ? GameFolderCheck(NoGameFolder{})
                                 : refused("it cannot be examined: " + error_text(failure));
    if (examined.type == S_IFLNK) {
        // Nothing exists behind a dangling link: like a missing folder, nothing to delete.
        Examined target;
        const int failure = examine(parent->get(), name.c_str(), 0, target);
        if (failure == ENOENT || failure == ENOTDIR || failure == ELOOP)
            return NoGameFolder{};
    }

    const fs::path real_home = fs::weakly_canonical(home, error);
    if (error)
        return refused("the home folder cannot be resolved: " + error.message());
    Places places;
    places.add_home(home);
    places.add_home(real_home);
    for (const char* data : kLutrisData) {
        fs::path real_data = fs::weakly_canonical(home / data, error);
        if (error)
            return refused("the Lutris client's data folder cannot be resolved: " +
                           error.message());
        places.lutris_data.push_back(std::move(real_data));
    }
    // Each protected folder also where it really leads: a user folder or another game's folder
    // reached through a link is the same folder.
    for (ProtectedFolder& kept : stated_protected(given)) {
        fs::path real = fs::weakly_canonical(kept.path, error);
        if (error)
            return refused(kept.what + " cannot be resolved: " + error.message());
        places.protected_folders.push_back(kept);
        places.protected_folders.push_back({std::move(real), std::move(kept.what), kept.reach});
    }
    const auto leads = [&](std::string reason) {
        if (resolved != stated)
            reason += " (it leads to " + resolved.native() + ")";
        return refused(std::move(reason));
    };
    if (auto reason = refuse_place(stated, places))
        return leads(*reason);
    if (auto reason = refuse_place(resolved, places))
        return leads(*reason);
    for (ProtectedFolder& game : stated_other_games(given)) {
        if (mistaken_location(game.path, places))
            continue;
        fs::path real = fs::weakly_canonical(game.path, error);
        if (error)
            return refused(game.what + " cannot be resolved: " + error.message());
        if (mistaken_location(real, places))
            continue;
        places.other_games.push_back(game);
        places.other_games.push_back({std::move(real), std::move(game.what), game.reach});
    }
    if (auto reason = refuse_protected(stated, places.other_games))
        return leads(*reason);
    if (auto reason = refuse_protected(resolved, places.other_games))
        return leads(*reason);

    // A mount point (a second disk or a bind mount, at home too) is a whole file system, never
    // a game folder.
    FileIdentity home_identity;
    const bool has_home = Landmarks::identify(real_home, home_identity) == 0;
    const std::optional<FileIdentity> home_place =
        has_home ? std::optional(home_identity) : std::nullopt;
    Examined above;
    if (const int failure = examine(parent->get(), "", AT_EMPTY_PATH, above))
        return leads("its parent folder cannot be examined: " + error_text(failure));
    if (examined.mount_root || examined.device != above.device)
        return leads(home_place && in_home_itself(chain, *home_place)
                         ? "it is a mount point"
                         : "it is outside the home folder and a mount point");

    // The same rules by what the folders are: a bind mount or a disk that ignores letter case
    // gives one folder names that the rules above, comparing text, cannot tell are the same.
    const FolderViews views = FolderViews::read();
    Landmarks landmarks(views);
    std::vector<std::optional<std::string>> failures;
    using Kind = Landmarks::Kind;
    for (const char* tree : kSystemTrees)
        failures.push_back(landmarks.add(tree, Kind::SystemTree, "the system folder"));
    for (const char* top : kTopFolders)
        failures.push_back(landmarks.add(top, Kind::SystemTop, "the system folder"));
    failures.push_back(landmarks.add(kRemovableMedia, Kind::RemovableMedia, "the system folder"));
    failures.push_back(landmarks.add(home, Kind::Home, "the home folder"));
    for (const char* data : kLutrisData)
        failures.push_back(
            landmarks.add(home / data, Kind::LutrisData, "the Lutris client's data"));
    for (const ProtectedFolder& kept : given.protected_folders)
        failures.push_back(landmarks.add(kept.path, Kind::Kept, kept.what, kept.reach));
    for (const ProtectedFolder& game : stated_other_games(given))
        if (!mistaken_location(game.path, places) && !landmarks.is_system_place(game.path))
            failures.push_back(landmarks.add(game.path, Kind::Kept, game.what, game.reach));
    for (const auto& failure : failures)
        if (failure)
            return leads(*failure);
    if (auto reason = landmarks.refuse(examined.identity(), identities(chain), name))
        return leads(*reason);
    // Beneath a FUSE or overlay mount the folder is also each folder it is shown from.
    std::vector<Reached> shown;
    if (auto reason = judge_shown(views, landmarks, resolved, examined, shown, 0))
        return leads(*reason);
    if (auto doubt = landmarks.doubt())
        return leads(*doubt);
    // A game on another disk: only the user's own folder. Root owns every system folder, so for
    // root nothing outside its home folder is its own in that sense.
    if (auto reason = refuse_owner(examined, chain, home_place, given.user))
        return leads(*reason);
    for (const Reached& folder : shown)
        if (auto reason = refuse_owner(folder.examined, folder.chain, home_place, given.user))
            return leads(folder.through(*reason));

    // Walked whole before anything is deleted: what cannot go (a mount inside, a folder that
    // cannot be emptied) would otherwise be found only once the rest is gone.
    if (examined.type == S_IFDIR || examined.type == S_IFLNK) {
        if (auto why = why_not_removable(parent->get(), above, examined))
            return leads("it cannot be deleted: " + *why);
    }
    if (examined.type == S_IFDIR) {
        if (::faccessat(parent->get(), name.c_str(), R_OK | W_OK | X_OK, AT_EACCESS) != 0)
            return leads("it cannot be emptied: " + error_text(errno));
        Descriptor folder = adopt(
            ::openat(parent->get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        Examined opened;
        if (!folder)
            return leads("it cannot be opened: " + error_text(errno));
        if (const int failure = examine(folder->get(), "", AT_EMPTY_PATH, opened))
            return leads("it cannot be examined: " + error_text(failure));
        if (!opened.same_object(examined))
            return leads("it was replaced while it was being checked");
        if (auto reason =
                survey_contents(std::move(folder), opened, resolved, landmarks.not_to_hold()))
            return leads(*reason);
    }
    // Deleted through the view, each folder shown is emptied too: it may hold what the view
    // does not show as such (a mount point, another game's folder known by its own name).
    for (Reached& folder : shown) {
        if (folder.examined.type != S_IFDIR)
            continue;
        Descriptor opened_folder = adopt(::openat(folder.parent->get(), folder.name.c_str(),
                                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        Examined opened;
        if (!opened_folder)
            return leads(folder.through("it cannot be opened: " + error_text(errno)));
        if (const int failure = examine(opened_folder->get(), "", AT_EMPTY_PATH, opened))
            return leads(folder.through("it cannot be examined: " + error_text(failure)));
        if (!opened.same_object(folder.examined))
            return leads(folder.through("it was replaced while it was being checked"));
        if (auto reason = survey_contents(std::move(opened_folder), opened, folder.resolved,
                                          landmarks.not_to_hold()))
            return leads(folder.through(*reason));
    }
    if (!landmarks.unchanged())
        return leads("a folder it is compared with changed while it was being checked");
    return CheckedGameFolder(std::make_unique<CheckedGameFolder::Handles>(
        CheckedGameFolder::Handles{std::move(parent), name, examined, resolved}));
}

}  // namespace vorel::daemon::providers::lutris
