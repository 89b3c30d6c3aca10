#include "tamber/move_appimage.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "libvorel/atomic_file.h"
#include "libvorel/file_identity.h"
#include "libvorel/utf8_lossy.h"
#include "tamber/console.h"

namespace tamber::appimage {

namespace {

using console::Colour;

std::error_code last_error() {
    return {errno, std::system_category()};
}

// Whether both paths name one file (links followed).
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
    const auto first = vorel::identity_of(a, true);
    return first && first == vorel::identity_of(b, true);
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
    // The copy keeps the file's permission bits.
    if (auto error = vorel::replace_file_with_copy(file, destination)) {
        console::err_line(console::paint("ERROR:", Colour::Red, true) +
                          " Could not copy file: " + console::os_error(error));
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
