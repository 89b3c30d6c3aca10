#include "vorel-daemon/providers/appimage/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <string>
#include <vector>

#include "libvorel/atomic_file.h"
#include "vorel-daemon/providers/appimage/names.h"

namespace vorel::daemon::providers::appimage {

namespace {

std::error_code last_error() {
    return {errno, std::system_category()};
}

}  // namespace

std::error_code copy_replacing(const std::filesystem::path& source,
                               const std::filesystem::path& destination) {
    return replace_file_with_copy(source, destination, 0644);
}

std::error_code copy_to_new(const std::filesystem::path& source,
                            const std::filesystem::path& destination) {
    std::error_code opened;
    const FileDescriptor in = open_for_copy(source, opened);
    if (opened)
        return opened;
    std::error_code created;
    FileDescriptor out = create_new_file(destination, 0600, created);
    if (created)
        return created;
    if (auto error = copy_all(in.get(), out.get())) {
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
