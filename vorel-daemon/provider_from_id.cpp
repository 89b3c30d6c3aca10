#include "vorel-daemon/provider_from_id.h"

#include "vorel-daemon/support/lower_case.h"

namespace vorel::daemon {

Provider provider_from_id(std::string_view id) {
    if (id.starts_with("lutris:"))
        return Provider::Lutris;
    if (id.starts_with("appimage:"))
        return Provider::AppImage;
    if (providers::lower_case(id).ends_with(".appimage"))
        return Provider::AppImage;
    if (id.find('/') != std::string_view::npos || id.find(';') != std::string_view::npos ||
        id.starts_with("distrobox:"))
        return Provider::Distrobox;
    int dots = 0;
    for (char c : id)
        dots += c == '.';
    if (dots < 2)
        return Provider::Distrobox;
    return Provider::Flatpak;
}

}  // namespace vorel::daemon
