#pragma once

#include <string>

#include "vorel-daemon/providers/native/family.h"

namespace vorel::daemon::providers {

// The image each family's container is created from. Settings: VOREL_DEBIAN_IMAGE,
// VOREL_FEDORA_IMAGE and VOREL_ARCH_IMAGE override the defaults (the Debian 13 and Fedora 43
// toolbox images, the Arch Linux image tagged "latest").
struct ContainerImages {
    std::string debian;
    std::string fedora;
    std::string arch;

    static ContainerImages from_environment();
    const std::string& image_for(PkgType type) const;
};

}  // namespace vorel::daemon::providers
