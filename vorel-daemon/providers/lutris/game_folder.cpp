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
constexpr std::array<const char*, 10> kTopFolders = {
    "/", "/home", "/root", "/opt", "/srv", "/mnt", "/media", "/tmp", "/var", "/run/media"};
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

// The home folder and the client's data folders, in every form a folder is compared with.
struct Places {
    std::vector<fs::path> homes;
    std::vector<fs::path> lutris_data;

    void add_home(const fs::path& home) {
        homes.push_back(home);
        for (const char* data : kLutrisData)
            lutris_data.push_back(home / data);
    }
};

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

std::optional<std::string> refuse_place(const fs::path& folder, const Places& places) {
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
    for (const fs::path& lutris : places.lutris_data)
        if (within(folder, lutris) || within(lutris, folder))
            return "it holds the Lutris client's data";
    if (levels_below_root(folder) < 2)
        return "it is less than two levels below the root folder";
    return std::nullopt;
}

using Descriptor = std::unique_ptr<vorel::FileDescriptor>;

Descriptor adopt(int fd) {
    return fd < 0 ? nullptr : std::make_unique<vorel::FileDescriptor>(fd);
}

// Opens a resolved folder one component at a time without following any link: a component that
// has become a link since the path was resolved fails instead of leading elsewhere.
Descriptor open_resolved_folder(const fs::path& folder, int& error) {
    Descriptor current = adopt(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (const fs::path& part : folder.relative_path()) {
        if (!current)
            break;
        if (part.empty())
            continue;
        current = adopt(
            ::openat(current->get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    error = current ? 0 : errno;
    return current;
}

struct Examined {
    mode_t type = 0;
    uid_t owner = 0;
    dev_t device = 0;
    ino_t inode = 0;
    bool mount_root = false;

    bool same_object(const Examined& other) const {
        return type == other.type && device == other.device && inode == other.inode;
    }
};

// What `name` in the open folder `dir` is (the folder itself with an empty name and
// AT_EMPTY_PATH): 0, or the system's error number.
int examine(int dir, const char* name, int flags, Examined& out) {
    struct statx info {};
    if (::statx(dir, name, flags | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_UID | STATX_INO, &info) != 0)
        return errno;
    out.type = info.stx_mode & S_IFMT;
    out.owner = info.stx_uid;
    out.device = makedev(info.stx_dev_major, info.stx_dev_minor);
    out.inode = info.stx_ino;
    out.mount_root = (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
                     (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    return 0;
}

struct DirectoryClose {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

void keep_first(int& first, int error) {
    if (first == 0)
        first = error;
}

// Deletes everything inside the open folder `folder`, which lies on `device`. Names are read
// first and deleted after, since a listing that changes while it is read may skip entries.
void remove_contents(int folder, dev_t device, int& first_error) {
    std::vector<std::string> names;
    {
        const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (listing < 0)
            return keep_first(first_error, errno);
        std::unique_ptr<DIR, DirectoryClose> dir(::fdopendir(listing));
        if (!dir) {
            keep_first(first_error, errno);
            ::close(listing);
            return;
        }
        errno = 0;
        while (const dirent* entry = ::readdir(dir.get())) {
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..")
                names.emplace_back(name);
        }
        if (errno != 0)
            keep_first(first_error, errno);
    }
    for (const std::string& name : names) {
        Examined entry;
        if (const int error = examine(folder, name.c_str(), AT_SYMLINK_NOFOLLOW, entry)) {
            if (error != ENOENT)
                keep_first(first_error, error);
            continue;
        }
        const bool is_folder = entry.type == S_IFDIR;
        // Another file system's folder (a mount inside the game folder) is never entered: its
        // removal below then fails as busy and nothing in it is touched.
        if (is_folder && !entry.mount_root && entry.device == device) {
            Descriptor child = adopt(
                ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!child) {
                if (errno != ENOENT)
                    keep_first(first_error, errno);
                continue;
            }
            Examined opened;
            if (const int error = examine(child->get(), "", AT_EMPTY_PATH, opened)) {
                keep_first(first_error, error);
                continue;
            }
            if (!opened.same_object(entry)) {
                keep_first(first_error, EBUSY);
                continue;
            }
            remove_contents(child->get(), device, first_error);
        }
        if (::unlinkat(folder, name.c_str(), is_folder ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT)
            keep_first(first_error, errno);
    }
}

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

    Descriptor folder =
        adopt(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder)
        return error_text(errno);
    Examined opened;
    if (const int error = examine(folder->get(), "", AT_EMPTY_PATH, opened))
        return error_text(error);
    if (!opened.same_object(now))
        return "it was replaced while it was being checked";
    int first_error = 0;
    remove_contents(folder->get(), opened.device, first_error);
    folder.reset();
    if (::unlinkat(parent, name, AT_REMOVEDIR) != 0 && errno != ENOENT)
        keep_first(first_error, errno);
    if (first_error != 0)
        return error_text(first_error);
    return std::nullopt;
}

std::optional<std::string> refuse_game_folder(std::string_view text, const fs::path& home_dir) {
    if (auto reason = refuse_text(text))
        return reason;
    const fs::path home = without_trailing_separator(home_dir.lexically_normal());
    if (!home.is_absolute())
        return "the home folder is not an absolute path";
    Places places;
    places.add_home(home);
    return refuse_place(without_trailing_separator(fs::path(std::string(text))), places);
}

GameFolderCheck check_game_folder(std::string_view text, const fs::path& home_dir) {
    const auto refused = [](std::string reason) { return GameFolderRefusal{std::move(reason)}; };
    if (auto reason = refuse_text(text))
        return refused(*reason);
    const fs::path home = without_trailing_separator(home_dir.lexically_normal());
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
    Descriptor parent = open_resolved_folder(real_parent, open_error);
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
    const auto leads = [&](std::string reason) {
        if (resolved != stated)
            reason += " (it leads to " + resolved.native() + ")";
        return refused(std::move(reason));
    };
    if (auto reason = refuse_place(stated, places))
        return leads(*reason);
    if (auto reason = refuse_place(resolved, places))
        return leads(*reason);

    // A game on another disk: only the user's own folder, and never a whole file system.
    if (!within(resolved, real_home)) {
        Examined above;
        if (const int failure = examine(parent->get(), "", AT_EMPTY_PATH, above))
            return leads("its parent folder cannot be examined: " + error_text(failure));
        if (examined.mount_root || examined.device != above.device)
            return leads("it is outside the home folder and a mount point");
        if (examined.owner != ::geteuid())
            return leads("it is outside the home folder and not owned by the user");
    }
    return CheckedGameFolder(std::make_unique<CheckedGameFolder::Handles>(
        CheckedGameFolder::Handles{std::move(parent), name, examined, resolved}));
}

}  // namespace vorel::daemon::providers::lutris
