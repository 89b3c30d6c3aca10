#include "vorel-daemon/support/home_dir.h"

#include <QString>
#include <cstdlib>

namespace vorel::daemon::providers {

std::filesystem::path home_dir_or_root() {
    const char* home = std::getenv("HOME");
    if (!home)
        return "/root";
    QByteArray bytes(home);
    if (!QString::fromUtf8(bytes).toUtf8().startsWith(bytes))
        return "/root";  // not UTF-8
    return std::filesystem::path(home);
}

}  // namespace vorel::daemon::providers
