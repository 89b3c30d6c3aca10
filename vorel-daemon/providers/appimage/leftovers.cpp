// What updates cut short leave behind, removed when the daemon starts: a download that had a
// name (where the file system has no unnamed files, or in the instant before it took the
// AppImage's place) and the update tool's folders.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QCoroFuture>

#include "libvorel/file_descriptor.h"
#include "vorel-daemon/providers/appimage/appimage.h"
#include "vorel-daemon/providers/appimage/files.h"
#include "vorel-daemon/providers/appimage/log.h"
#include "vorel-daemon/providers/appimage/names.h"
#include "vorel-daemon/providers/appimage/replacement.h"
#include "vorel-daemon/providers/appimage/update_tool.h"
#include "vorel-daemon/support/pool_run.h"

namespace vorel::daemon::providers {

namespace fs = std::filesystem;

namespace {

using appimage::log;

// A leftover: its name in its folder and the stem whose update made it.
struct Leftover {
    std::string name;
    std::string stem;
};

// The names of `folder` that `is_ours` accepts and that are of the kind `mode` (S_IFREG or
// S_IFDIR, never a link). The folder itself may be a link (an AppImage folder kept on another
// disk): it is the folder the daemon writes its files in.
std::vector<Leftover> leftovers_in(const fs::path& folder, bool (*is_ours)(std::string_view),
                                   std::string_view infix, mode_t mode) {
    std::vector<Leftover> found;
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return found;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().filename().native();
        if (!is_ours(name))
            continue;
        struct stat entry {};
        if (::lstat(it->path().c_str(), &entry) != 0 || (entry.st_mode & S_IFMT) != mode)
            continue;
        found.push_back({name, name.substr(0, name.rfind(infix))});
    }
    return found;
}

// Removes `name` in `folder` when it is still of the kind `mode`: a file is unlinked, a folder
// removed with its contents (links in it are removed, never followed).
void remove_leftover(const fs::path& folder, const std::string& name, mode_t mode) {
    const vorel::FileDescriptor dir(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (dir.get() < 0 || ::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        (st.st_mode & S_IFMT) != mode)
        return;
    if (mode == S_IFREG)
        ::unlinkat(dir.get(), name.c_str(), 0);
    else
        appimage::remove_tree(folder / name);
}

}  // namespace

QCoro::Task<> AppImageProvider::remove_leftovers() {
    const struct {
        fs::path folder;
        bool (*is_ours)(std::string_view);
        std::string_view infix;
        mode_t mode;
    } places[] = {
        {appimages_dir_, appimage::is_download_temp_name, ".download-", S_IFREG},
        {update_work_dir(), appimage::is_tool_work_name, ".update-", S_IFDIR},
    };
    for (const auto& place : places) {
        const fs::path folder = place.folder;
        auto is_ours = place.is_ours;
        const std::string_view infix = place.infix;
        const mode_t mode = place.mode;
        auto list_job = [folder, is_ours, infix, mode] {
            return leftovers_in(folder, is_ours, infix, mode);
        };
        auto list_future = pool_run(std::move(list_job));
        const std::vector<Leftover> found = co_await list_future;
        for (const auto& leftover : found) {
            // An update of the stem that runs now may be using the name: its turn comes first.
            auto changes = change_locks_;
            auto turn = co_await changes->lock(leftover.stem);
            log()->info("Removing {} left by an update that did not finish",
                        appimage::quoted((folder / leftover.name).native()));
            const std::string name = leftover.name;
            auto remove_job = [folder, name, mode] { remove_leftover(folder, name, mode); };
            auto remove_future = pool_run(std::move(remove_job));
            co_await remove_future;
        }
    }
}

}  // namespace vorel::daemon::providers
