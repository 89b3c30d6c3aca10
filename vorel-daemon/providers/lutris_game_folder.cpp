#include "vorel-daemon/providers/lutris_game_folder.h"

#include <algorithm>
#include <array>

namespace vorel::daemon::providers::lutris {

namespace fs = std::filesystem;

namespace {

// Trees of the operating system: nothing in them is a game folder.
constexpr std::array<const char*, 13> kSystemTrees = {
    "/bin",    "/boot", "/dev", "/etc",  "/lib", "/lib32", "/lib64",
    "/libx32", "/proc", "/run", "/sbin", "/sys", "/usr"};
// Top folders that hold other people's data; refused themselves (a home of "/" would otherwise
// let them through).
constexpr std::array<const char*, 9> kTopFolders = {"/",    "/home",  "/root", "/opt", "/srv",
                                                    "/mnt", "/media", "/tmp",  "/var"};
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

std::optional<std::string> check(const fs::path& folder, const fs::path& home) {
    if (!within(folder, home) || folder == home)
        return "it is not inside the home folder";
    for (const char* tree : kSystemTrees)
        if (within(folder, tree))
            return "it is a system folder";
    for (const char* top : kTopFolders)
        if (folder == fs::path(top))
            return "it is a system folder";
    for (const char* data : kLutrisData) {
        const fs::path lutris = home / data;
        if (within(folder, lutris) || within(lutris, folder))
            return "it holds the Lutris client's data";
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> refuse_game_folder(const std::string& text, const fs::path& home_dir) {
    const fs::path folder(text);
    if (!folder.is_absolute())
        return "it is not an absolute path";
    // Compared as text: paths compare equal component by component, "//" and all.
    if (folder.lexically_normal().native() != folder.native())
        return "it is not a normalised path";
    const fs::path home = without_trailing_separator(home_dir.lexically_normal());
    if (!home.is_absolute())
        return "the home folder is not an absolute path";
    const fs::path stated = without_trailing_separator(folder);
    if (auto reason = check(stated, home))
        return reason;

    // The same test where the path really leads: a parent that is a symbolic link could take
    // the deletion anywhere.
    std::error_code error;
    const fs::path real_home = fs::weakly_canonical(home, error);
    if (error)
        return "the home folder cannot be resolved";
    const fs::path real_parent = fs::weakly_canonical(stated.parent_path(), error);
    if (error)
        return "its parent folder cannot be resolved";
    if (auto reason = check(real_parent / stated.filename(), real_home))
        return reason;
    return std::nullopt;
}

std::error_code remove_game_folder(const fs::path& path) {
    const fs::path folder = without_trailing_separator(path);
    std::error_code error;
    const fs::file_status status = fs::symlink_status(folder, error);
    if (error)
        return error;
    if (fs::is_symlink(status)) {
        fs::remove(folder, error);
    } else if (fs::is_directory(status)) {
        fs::remove_all(folder, error);
    } else {
        error = std::make_error_code(std::errc::not_a_directory);
    }
    return error;
}

}  // namespace vorel::daemon::providers::lutris
