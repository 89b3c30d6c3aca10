#include "libvorel/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vorel {

FileDescriptor open_regular_file(const std::filesystem::path& path, std::error_code& error,
                                 bool follow_links) {
    error.clear();
    // Asking first keeps devices closed: opening some of them has effects of its own.
    if (!is_regular_file(path, follow_links)) {
        error = errno != 0 ? std::error_code(errno, std::generic_category())
                           : std::make_error_code(std::errc::invalid_argument);
        return {};
    }
    // O_NONBLOCK covers the file swapped for a FIFO between the look and the open; the look
    // at the open descriptor is the one that counts.
    const int flags =
        O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (follow_links ? 0 : O_NOFOLLOW);
    FileDescriptor fd(::open(path.c_str(), flags));
    if (fd.get() < 0) {
        error = std::error_code(errno, std::generic_category());
        return {};
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        error = std::error_code(errno, std::generic_category());
        return {};
    }
    if (!S_ISREG(st.st_mode)) {
        error = std::make_error_code(std::errc::invalid_argument);
        return {};
    }
    const int status = ::fcntl(fd.get(), F_GETFL);
    if (status < 0 || ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0) {
        error = std::error_code(errno, std::generic_category());
        return {};
    }
    return fd;
}

bool is_regular_file(const std::filesystem::path& path, bool follow_links) {
    struct stat st {};
    errno = 0;
    const int rc = follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (rc != 0)
        return false;
    return S_ISREG(st.st_mode);
}

std::optional<std::string> read_regular_file(const std::filesystem::path& path, std::size_t limit,
                                             bool follow_links) {
    std::error_code error;
    const FileDescriptor fd = open_regular_file(path, error, follow_links);
    if (error)
        return std::nullopt;
    return read_open_file(fd, limit);
}

std::optional<std::string> read_open_file(const FileDescriptor& fd, std::size_t limit) {
    std::string text;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return text;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > limit)
            return std::nullopt;
    }
}

}  // namespace vorel
