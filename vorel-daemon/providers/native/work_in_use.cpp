#include "vorel-daemon/providers/native/work_in_use.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace vorel::daemon::providers {

bool work_folder_in_use(std::string_view folder_name) {
    if (folder_name.empty())
        return false;
    std::error_code ec;
    fs::directory_iterator it("/proc", ec);
    const fs::directory_iterator end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string pid = it->path().filename().string();
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // Processes of other users, and those that ended meanwhile, cannot be read: none of
        // them is ours.
        std::ifstream in(it->path() / "cmdline", std::ios::binary);
        const std::string arguments((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
        if (arguments.find(folder_name) != std::string::npos)
            return true;
    }
    return false;
}

}  // namespace vorel::daemon::providers
