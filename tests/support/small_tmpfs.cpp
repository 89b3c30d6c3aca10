#include "tests/support/small_tmpfs.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vorel::test {

namespace fs = std::filesystem;

SmallTmpfs::SmallTmpfs(const fs::path& where, const char* options) : path_(where) {
    fs::create_directories(where);
    mounted_ = ::mount("tmpfs", where.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options) == 0;
    error_ = mounted_ ? 0 : errno;
}

SmallTmpfs::~SmallTmpfs() {
    if (mounted_)
        ::umount2(path_.c_str(), MNT_DETACH);
}

std::string SmallTmpfs::why_not() const {
    return std::strerror(error_);
}

int fill_blocks(const fs::path& dir) {
    const int fd = ::open((dir / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    const std::string chunk(4096, 'x');
    int error = 0;
    while (error == 0) {
        if (::write(fd, chunk.data(), chunk.size()) < 0)
            error = errno;
    }
    ::close(fd);
    return error;
}

int fill_inodes(const fs::path& dir) {
    for (int i = 0;; ++i) {
        const int fd = ::open((dir / ("filler-" + std::to_string(i))).c_str(),
                              O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return errno;
        ::close(fd);
    }
}

void remove_fillers(const fs::path& dir) {
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().rfind("filler", 0) == 0)
            fs::remove(entry.path());
}

}  // namespace vorel::test
