#include "vorel-daemon/providers/native/work_in_use.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "libvorel/file_descriptor.h"

namespace vorel::daemon::providers {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using Dir = std::unique_ptr<DIR, DirCloser>;

bool all_digits(const char* name) {
    return *name != '\0' && std::strspn(name, "0123456789") == std::strlen(name);
}

// Whether the link `name` in the open folder `dir` leads into the folder: a path with the
// folder's name as one of its components.
bool leads_into(int dir, const char* name, std::string_view folder_name) {
    char target[4096];
    const ssize_t n = ::readlinkat(dir, name, target, sizeof target);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target)
        return false;
    const std::string_view path(target, static_cast<std::size_t>(n));
    for (std::size_t at = path.find(folder_name); at != std::string_view::npos;
         at = path.find(folder_name, at + 1)) {
        const std::size_t end = at + folder_name.size();
        if (at > 0 && path[at - 1] == '/' && (end == path.size() || path[end] == '/'))
            return true;
    }
    return false;
}

}  // namespace

bool work_folder_in_use(std::string_view folder_name) {
    if (folder_name.empty())
        return false;
    const Dir proc(::opendir("/proc"));
    if (!proc)
        return false;
    while (const dirent* entry = ::readdir(proc.get())) {
        if (!all_digits(entry->d_name))
            continue;
        // Processes of other users, and those that ended meanwhile, cannot be read: none of
        // them is ours.
        const FileDescriptor process(
            ::openat(dirfd(proc.get()), entry->d_name, O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (process.get() < 0)
            continue;
        if (leads_into(process.get(), "cwd", folder_name))
            return true;
        const int fd_folder = ::openat(process.get(), "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_folder < 0)
            continue;
        const Dir fds(::fdopendir(fd_folder));
        if (!fds) {
            ::close(fd_folder);
            continue;
        }
        while (const dirent* fd = ::readdir(fds.get())) {
            if (all_digits(fd->d_name) && leads_into(dirfd(fds.get()), fd->d_name, folder_name))
                return true;
        }
    }
    return false;
}

}  // namespace vorel::daemon::providers
