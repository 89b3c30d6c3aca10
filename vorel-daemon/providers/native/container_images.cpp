/*
 * Reads the container image names from environment settings, each with a fixed default, and picks
 * the image for a package family; Pacman, and any family value the switch does not list, gets the
 * Arch image.
 */
#include "vorel-daemon/providers/native/container_images.h"

#include <cstdlib>

namespace vorel::daemon::providers {

namespace {

std::string setting(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    // An unset variable and one set to an empty value both fall back to the default, so a setting
    // can never leave an image name blank.
    return value && *value ? value : fallback;
}

}  // namespace

ContainerImages ContainerImages::from_environment() {
    return {setting("VOREL_DEBIAN_IMAGE", "quay.io/toolbx-images/debian-toolbox:13"),
            setting("VOREL_FEDORA_IMAGE", "registry.fedoraproject.org/fedora-toolbox:43"),
            setting("VOREL_ARCH_IMAGE", "docker.io/library/archlinux:latest")};
}

const std::string& ContainerImages::image_for(PkgType type) const {
    switch (type) {
        case PkgType::Deb:
            return debian;
        case PkgType::Rpm:
            return fedora;
        case PkgType::Pacman:
            break;
    }
    return arch;
}

}  // namespace vorel::daemon::providers
