#include "vorel-daemon/providers/appimage_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <string>
#include <vector>

#include "libvorel/file_descriptor.h"
#include "vorel-daemon/providers/appimage_names.h"

namespace vorel::daemon::providers::appimage {

namespace {

std::error_code last_error() {
    return {errno, std::system_category()};
}

std::error_code pump(int in, int out) {
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return last_error();
        }
        if (n == 0)
            return {};
        const char* data = buffer.data();
        std::size_t left = static_cast<std::size_t>(n);
        while (left > 0) {
            const ssize_t w = ::write(out, data, left);
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return last_error();
            }
            data += w;
            left -= static_cast<std::size_t>(w);
        }
    }
}

std::error_code open_source(const std::filesystem::path& source, int& fd) {
    fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return last_error();
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return last_error();
    if (S_ISDIR(st.st_mode))
        return std::error_code(EISDIR, std::system_category());
    return {};
}

}  // namespace

std::error_code copy_replacing(const std::filesystem::path& source,
                               const std::filesystem::path& destination) {
    int raw = -1;
    const auto opened = open_source(source, raw);
    vorel::FileDescriptor in(raw);
    if (opened)
        return opened;
    // Built by appending: g++ 12 at -O3 reports a false -Wrestrict on chained operator+.
    std::string temp_name = ".";
    temp_name.append(destination.filename().string()).append(".").append(uuid_simple());
    const std::filesystem::path temp = destination.parent_path() / temp_name;
    vorel::FileDescriptor out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (out.get() < 0)
        return last_error();
    auto fail = [&](std::error_code error) {
        ::unlink(temp.c_str());
        return error;
    };
    if (auto error = pump(in.get(), out.get()))
        return fail(error);
    if (::fchmod(out.get(), 0644) != 0 || ::fsync(out.get()) != 0)
        return fail(last_error());
    if (out.close() != 0)
        return fail(last_error());
    if (::rename(temp.c_str(), destination.c_str()) != 0)
        return fail(last_error());
    return {};
}

std::error_code copy_to_new(const std::filesystem::path& source,
                            const std::filesystem::path& destination) {
    int raw = -1;
    const auto opened = open_source(source, raw);
    vorel::FileDescriptor in(raw);
    if (opened)
        return opened;
    vorel::FileDescriptor out(
        ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.get() < 0)
        return last_error();
    if (auto error = pump(in.get(), out.get())) {
        ::unlink(destination.c_str());
        return error;
    }
    if (out.close() != 0) {
        const auto error = last_error();
        ::unlink(destination.c_str());
        return error;
    }
    return {};
}

bool remove_tree(const std::filesystem::path& root) {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    if (!ec)
        return true;
    // Open up every folder of the tree (links are not followed), then try again.
    ::chmod(root.c_str(), 0700);
    ec.clear();
    std::filesystem::recursive_directory_iterator it(
        root, std::filesystem::directory_options::skip_permission_denied, ec);
    for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code type_ec;
        if (it->is_directory(type_ec) && !it->is_symlink(type_ec))
            ::chmod(it->path().c_str(), 0700);
    }
    ec.clear();
    std::filesystem::remove_all(root, ec);
    return !ec;
}

bool remove_file(const std::filesystem::path& path) {
    return ::unlink(path.c_str()) == 0;
}

}  // namespace vorel::daemon::providers::appimage
