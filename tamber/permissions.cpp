#include "tamber/permissions.h"

#include <sys/stat.h>
#include <cerrno>

#include "libvorel/regular_file.h"
#include "tamber/console.h"

namespace tamber::permissions {

using console::Colour;

namespace {

void print_error(const char* what, const std::error_code& error) {
    console::err_line(console::paint("ERROR", Colour::Red, true) + " " + what + ": " +
                      console::os_error(error));
}

}  // namespace

bool set_executable_permissions(const std::filesystem::path& path, bool verbose) {
    // The mode is read from and set on one open file: between a look by name and a change by
    // name the path could come to lead to another file, which would get this file's mode.
    std::error_code error;
    const vorel::FileDescriptor file = vorel::open_regular_file(path, error);
    struct stat st {};
    if (!error && ::fstat(file.get(), &st) != 0)
        error = std::error_code(errno, std::system_category());
    if (error) {
        print_error("Could not access file", error);
        return false;
    }
    const mode_t mode = st.st_mode & 07777;
    const mode_t readable = mode & (S_IRUSR | S_IRGRP | S_IROTH);
    // Each read bit sits two places above its class's execute bit.
    const mode_t wanted = mode | (readable >> 2);
    if (wanted != mode && ::fchmod(file.get(), wanted) != 0) {
        print_error("Could not set permissions", std::error_code(errno, std::system_category()));
        return false;
    }
    if (verbose)
        console::out_line(console::paint("INFO:", Colour::Cyan, false) +
                          " Execute permissions set");
    return true;
}

}  // namespace tamber::permissions
