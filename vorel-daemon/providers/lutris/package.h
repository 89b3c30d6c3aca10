#pragma once

#include <string>
#include <vector>

#include "libvorel/types.h"
#include "vorel-daemon/providers/lutris/game.h"

namespace vorel::daemon::providers::lutris {

// One game of the catalogue as a package: id "lutris:" + installer slug, the record's name (or
// the slug with "-" as spaces), its description, its icon (else its cover art), the screenshots.
Package game_to_package(const std::string& installer_slug, const LutrisGame& game,
                        const std::vector<std::string>& screenshots, bool installed);

}  // namespace vorel::daemon::providers::lutris
