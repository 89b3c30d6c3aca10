#include "vorel-daemon/providers/lutris/package.h"

#include <algorithm>

namespace vorel::daemon::providers::lutris {

Package game_to_package(const std::string& installer_slug, const LutrisGame& game,
                        const std::vector<std::string>& screenshots, bool installed) {
    Package package;
    package.id = "lutris:" + installer_slug;
    package.name = game.name;
    if (package.name.empty()) {
        package.name = installer_slug;
        std::replace(package.name.begin(), package.name.end(), '-', ' ');
    }
    package.description = game.description;
    package.provider = Provider::Lutris;
    package.installed = installed;
    if (!game.icon_url.empty())
        package.icon_url = game.icon_url;
    else if (!game.coverart.empty())
        package.icon_url = game.coverart;
    package.screenshots = screenshots;
    return package;
}

}  // namespace vorel::daemon::providers::lutris
