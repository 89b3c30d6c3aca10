#include "tamber/permissions.h"

#include <sys/stat.h>
#include <cerrno>

#include "tamber/console.h"

namespace tamber::permissions {

using console::Colour;

bool set_executable_permissions(const std::filesystem::path& path, bool verbose) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        console::err_line(console::paint("ERROR", Colour::Red, true) + " Could not access file: " +
                          console::os_error(std::error_code(errno, std::system_category())));
        return false;
    }
    if (::chmod(path.c_str(), 0755) != 0) {
        console::err_line(console::paint("ERROR", Colour::Red, true) +
                          " Could not set permissions: " +
                          console::os_error(std::error_code(errno, std::system_category())));
        return false;
    }
    if (verbose)
        console::out_line(console::paint("INFO:", Colour::Cyan, false) +
                          " Execute permissions set");
    return true;
}

}  // namespace tamber::permissions
