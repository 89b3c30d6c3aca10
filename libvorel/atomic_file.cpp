#include "libvorel/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "libvorel/file_descriptor.h"
#include "libvorel/types.h"

namespace vorel {
namespace {

// Closes the descriptor and removes the temporary file unless the write got through.
class TemporaryFile {
public:
    explicit TemporaryFile(std::filesystem::path path)
        : path_(std::move(path)),
          fd_(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666)) {}
    ~TemporaryFile() {
        if (fd_.get() >= 0) {
            fd_.close();
        }
        if (!kept_) {
            ::unlink(path_.c_str());
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return fd_.get(); }
    const std::filesystem::path& path() const { return path_; }
    bool close() { return fd_.close() == 0; }
    void keep() { kept_ = true; }

private:
    std::filesystem::path path_;
    FileDescriptor fd_;
    bool kept_ = false;
};

std::string failure(std::string_view step, const std::filesystem::path& path, int error) {
    return std::string(step) + " " + path.string() + ": " + std::strerror(error);
}

}  // namespace

namespace {

struct Failure {
    const char* step = nullptr;  // none: success
    std::filesystem::path path;
    int error = 0;
};

Failure replace(const std::filesystem::path& path, std::string_view contents) {
    std::filesystem::path temporary_path = path;
    // Built by appending: g++ 12 at -O3 reports a false -Wrestrict on chained operator+.
    std::string temporary_name = ".";
    temporary_name.append(path.filename().string()).append(".").append(new_uuid_v4());
    temporary_path.replace_filename(temporary_name);
    TemporaryFile file(temporary_path);
    if (file.fd() < 0) {
        return {"cannot create", temporary_path, errno};
    }
    std::size_t written = 0;
    while (written < contents.size()) {
        const ssize_t n = ::write(file.fd(), contents.data() + written, contents.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return {"cannot write", temporary_path, errno};
        }
        // A short write is retried; the retry reports why the rest does not fit.
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(file.fd()) != 0) {
        return {"cannot write", temporary_path, errno};
    }
    if (!file.close()) {
        return {"cannot write", temporary_path, errno};
    }
    if (::rename(temporary_path.c_str(), path.c_str()) != 0) {
        return {"cannot replace", path, errno};
    }
    file.keep();
    return {};
}

}  // namespace

Expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                  std::string_view contents) {
    const Failure f = replace(path, contents);
    if (f.step) {
        return failure(f.step, f.path, f.error);
    }
    return {};
}

std::error_code replace_file_contents(const std::filesystem::path& path,
                                      std::string_view contents) {
    const Failure f = replace(path, contents);
    if (f.step) {
        return std::error_code(f.error, std::system_category());
    }
    return {};
}

}  // namespace vorel
