#include "libvorel/file_identity.h"

#include <fcntl.h>

#include <cerrno>

namespace vorel {

std::optional<FileIdentity> identity_of(const std::filesystem::path& path, bool follow_links) {
    struct stat st {};
    if ((follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0)
        return std::nullopt;
    return FileIdentity::of(st);
}

std::optional<FileIdentity> identity_at(int dir, const char* name, bool follow_links) {
    struct stat st {};
    if (::fstatat(dir, name, &st, follow_links ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return FileIdentity::of(st);
}

std::optional<FileIdentity> identity_of_open(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    return FileIdentity::of(st);
}

HeldFile HeldFile::open(const std::filesystem::path& path, std::error_code& error,
                        bool follow_links) {
    error.clear();
    HeldFile held;
    held.fd_ =
        FileDescriptor(::open(path.c_str(), O_PATH | O_CLOEXEC | (follow_links ? 0 : O_NOFOLLOW)));
    struct stat st {};
    if (held.fd_.get() < 0 || ::fstat(held.fd_.get(), &st) != 0) {
        error = std::error_code(errno, std::generic_category());
        return {};
    }
    held.identity_ = FileIdentity::of(st);
    held.mode_ = st.st_mode;
    return held;
}

bool HeldFile::is_at(const std::filesystem::path& path) const {
    const auto named = identity_of(path);
    return is_open() && named && *named == identity_;
}

bool HeldFile::is_at(int dir, const char* name) const {
    const auto named = identity_at(dir, name);
    return is_open() && named && *named == identity_;
}

}  // namespace vorel
