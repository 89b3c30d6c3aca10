#include "tamber/move_appimage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "libvorel/file_descriptor.h"
#include "libvorel/utf8_lossy.h"
#include "tamber/console.h"

namespace tamber::appimage {

namespace {

using console::Colour;
using vorel::FileDescriptor;

std::error_code last_error() {
    return {errno, std::system_category()};
}

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Copies source to a temporary file beside the destination and renames it into place. The error
// of the first failing step, or none.
std::optional<std::error_code> copy_into_place(const std::filesystem::path& source,
                                               const std::filesystem::path& destination) {
    FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        return last_error();
    struct stat st {};
    if (::fstat(in.get(), &st) != 0)
        return last_error();
    if (S_ISDIR(st.st_mode))
        return std::error_code(EISDIR, std::system_category());

    std::filesystem::path parent = destination.parent_path();
    if (parent.empty())
        parent = ".";
    // Built by appending: g++ 12 at -O3 reports a false -Wrestrict on chained operator+.
    std::string temp_name = ".";
    temp_name.append(destination.filename().string()).append(".XXXXXX");
    std::string pattern = (parent / temp_name).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    FileDescriptor out(::mkostemp(name.data(), O_CLOEXEC));
    if (out.get() < 0)
        return last_error();
    const std::string temp(name.data());
    auto fail = [&](std::error_code error) {
        ::unlink(temp.c_str());
        return error;
    };

    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(last_error());
        }
        if (n == 0)
            break;
        if (!write_all(out.get(), buffer.data(), static_cast<std::size_t>(n)))
            return fail(last_error());
    }
    if (::fchmod(out.get(), st.st_mode & 07777) != 0)
        return fail(last_error());
    if (::fsync(out.get()) != 0)
        return fail(last_error());
    if (out.close() != 0)
        return fail(last_error());
    if (::rename(temp.c_str(), destination.c_str()) != 0)
        return fail(last_error());
    return std::nullopt;
}

// Whether both paths name one file (links followed).
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
    struct stat sa {};
    struct stat sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The file a path names, every link on the way followed; nothing when it leads nowhere.
std::optional<std::filesystem::path> file_named_by(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path real = std::filesystem::canonical(path, ec);
    if (ec)
        return std::nullopt;
    return real;
}

}  // namespace

bool move_appimage(const std::filesystem::path& source, const std::filesystem::path& destination,
                   std::string_view display_name, bool verbose) {
    const auto info = [](const char* text) {
        return console::paint("INFO:", Colour::Cyan, false) + " " + text;
    };
    if (verbose) {
        console::out_line(
            console::paint("INFO:", Colour::Cyan, false) + " Moving " +
            console::paint(vorel::utf8_lossy(display_name), Colour::Magenta, true) + " to " +
            console::paint(vorel::utf8_lossy(destination.native()), Colour::Magenta, true));
    }
    // Already there under another name (a link to it, a second hard link): moving would replace
    // the file with its own link, or do nothing at all.
    if (same_file(source, destination)) {
        if (verbose)
            console::out_line(info("File already in place"));
        return true;
    }
    // A link is followed to the file it names: the link itself, moved into another folder, would
    // point somewhere else or nowhere from there. A link that leads nowhere is not moved either:
    // the copy below fails on it.
    const std::optional<std::filesystem::path> named = file_named_by(source);
    const std::filesystem::path file = named.value_or(source);
    if (named && ::rename(file.c_str(), destination.c_str()) == 0) {
        if (verbose)
            console::out_line(info("File moved successfully"));
        return true;
    }
    if (verbose) {
        console::out_line(console::paint("INFO:", Colour::Yellow, false) +
                          " Cross-device move detected, copying instead...");
    }
    if (auto error = copy_into_place(file, destination)) {
        console::err_line(console::paint("ERROR:", Colour::Red, true) +
                          " Could not copy file: " + console::os_error(*error));
        return false;
    }
    if (::unlink(file.c_str()) != 0) {
        if (verbose) {
            console::out_line(
                console::paint("WARN:", Colour::Yellow, false) +
                " Could not remove source file after copy: " + console::os_error(last_error()));
        }
    } else if (verbose) {
        console::out_line(info("Source file cleaned up"));
    }
    if (verbose)
        console::out_line(info("File moved successfully"));
    return true;
}

}  // namespace tamber::appimage
