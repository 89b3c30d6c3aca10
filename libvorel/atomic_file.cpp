#include "libvorel/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "libvorel/regular_file.h"
#include "libvorel/types.h"

namespace vorel {

namespace {

std::error_code last_error() {
    return {errno, std::system_category()};
}

std::filesystem::path fresh_temporary(const std::filesystem::path& destination) {
    std::filesystem::path temporary = destination;
    // Built by appending: g++ 12 at -O3 reports a false -Wrestrict on chained operator+.
    std::string name = ".";
    name.append(destination.filename().string()).append(".").append(new_uuid_v4());
    temporary.replace_filename(name);
    return temporary;
}

}  // namespace

FileDescriptor create_new_file(const std::filesystem::path& path, mode_t mode,
                               std::error_code& error) {
    FileDescriptor fd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    error = fd.get() < 0 ? last_error() : std::error_code();
    return fd;
}

std::error_code write_all(int fd, std::string_view data_view) {
    const char* data = data_view.data();
    std::size_t size = data_view.size();
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return last_error();
        // A short write is retried; the retry reports why the rest does not fit.
        if (n == 0)
            return std::error_code(EIO, std::system_category());
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

AtomicFile::AtomicFile(std::filesystem::path destination, std::optional<mode_t> mode,
                       std::optional<std::filesystem::path> temporary)
    : destination_(std::move(destination)) {
    temporary_ = temporary ? std::move(*temporary) : fresh_temporary(destination_);
    // Only a file made here and now is written: whatever already lies at the name (a link or a
    // hard link to another file, a FIFO, a file left by someone) is left alone, never written
    // through or waited on.
    // Created private, then given its mode: the mode given to open() is narrowed by the
    // file-creation mask.
    fd_ = create_new_file(temporary_, mode ? 0600 : 0666, creation_error_);
    if (fd_.get() < 0) {
        keep_ = true;  // nothing of ours to remove
        return;
    }
    owned_ = true;
    const std::optional<FileIdentity> made = identity_of_open(fd_.get());
    if (!made) {
        creation_error_ = last_error();
        ::unlink(temporary_.c_str());  // just made, not yet known by anything but its name
        fd_.close();
        owned_ = false;
        keep_ = true;
        return;
    }
    identity_ = *made;
    if (mode && ::fchmod(fd_.get(), *mode) != 0) {
        creation_error_ = last_error();
        discard();
    }
}

AtomicFile::~AtomicFile() {
    if (fd_.get() >= 0)
        fd_.close();
    if (!keep_ && owned_ && still_at_its_name())
        ::unlink(temporary_.c_str());
}

bool AtomicFile::still_at_its_name() const {
    return identity_of(temporary_) == identity_;
}

void AtomicFile::discard() {
    if (fd_.get() >= 0)
        fd_.close();
    // Only the file this object made, and only while its name still holds it: a name it could
    // not create, or one where something else was put since, is someone else's.
    if (owned_ && still_at_its_name())
        ::unlink(temporary_.c_str());
    owned_ = false;
    keep_ = true;  // nothing left to remove
}

std::error_code AtomicFile::write(std::string_view data) {
    return write_all(fd_.get(), data);
}

std::error_code AtomicFile::copy_from(int source) {
    return copy_all(source, fd_.get());
}

std::error_code AtomicFile::sync_and_close() {
    if (::fsync(fd_.get()) != 0)
        return last_error();
    if (fd_.close() != 0)
        return last_error();
    return {};
}

std::error_code AtomicFile::rename_into_place() {
    // The name is all a closed file is known by: whatever was put there since (another file, a
    // link to one of the user's) is not moved over the destination. It is left where it is.
    if (!owned_)
        return creation_error_ ? creation_error_ : std::error_code(ENOENT, std::system_category());
    if (!still_at_its_name()) {
        owned_ = false;
        keep_ = true;
        return std::error_code(EEXIST, std::system_category());
    }
    if (::rename(temporary_.c_str(), destination_.c_str()) != 0)
        return last_error();
    keep_ = true;  // it is the destination now
    owned_ = false;
    return {};
}

std::error_code AtomicFile::commit() {
    if (auto error = sync_and_close())
        return error;
    return rename_into_place();
}

std::error_code copy_all(int source, int destination) {
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = ::read(source, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return last_error();
        if (n == 0)
            return {};
        if (auto error = write_all(destination,
                                   std::string_view(buffer.data(), static_cast<std::size_t>(n))))
            return error;
    }
}

FileDescriptor open_for_copy(const std::filesystem::path& path, std::error_code& error) {
    FileDescriptor fd = open_regular_file(path, error);
    // A folder is refused in words of its own.
    std::error_code ec;
    if (error == std::errc::invalid_argument && std::filesystem::is_directory(path, ec))
        error = std::error_code(EISDIR, std::system_category());
    return fd;
}

namespace {

struct Failure {
    const char* step = nullptr;  // none: success
    std::filesystem::path path;
    std::error_code error;
};

Failure replace(const std::filesystem::path& path, std::string_view contents,
                std::optional<mode_t> mode) {
    AtomicFile file(path, mode);
    if (const auto error = file.creation_error())
        return {"cannot create", file.temporary_path(), error};
    if (auto error = file.write(contents))
        return {"cannot write", file.temporary_path(), error};
    if (auto error = file.sync_and_close())
        return {"cannot write", file.temporary_path(), error};
    if (auto error = file.rename_into_place())
        return {"cannot replace", path, error};
    return {};
}

}  // namespace

Expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                  std::string_view contents) {
    const Failure f = replace(path, contents, std::nullopt);
    if (f.step)
        return std::string(f.step) + " " + f.path.string() + ": " + std::strerror(f.error.value());
    return {};
}

std::error_code replace_file_contents(const std::filesystem::path& path, std::string_view contents,
                                      mode_t mode) {
    return replace(path, contents, mode).error;
}

std::error_code replace_file_with_copy(const std::filesystem::path& source,
                                       const std::filesystem::path& destination,
                                       std::optional<mode_t> mode) {
    std::error_code error;
    const FileDescriptor in = open_for_copy(source, error);
    if (error)
        return error;
    if (!mode) {
        struct stat st {};
        if (::fstat(in.get(), &st) != 0)
            return last_error();
        mode = st.st_mode & 07777;
    }
    AtomicFile file(destination, *mode);
    if (const auto created = file.creation_error())
        return created;
    if (auto failed = file.copy_from(in.get()))
        return failed;
    return file.commit();
}

}  // namespace vorel
