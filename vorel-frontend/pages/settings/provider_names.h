#pragma once

#include <QString>

#include "libvorel/types.h"

namespace vorel::frontend::provider_names {

// The window's name of a provider: Flatpak "Flatpak", Distrobox "Native", Lutris "Lutris",
// AppImage "AppImage".
QString provider_display_name(Provider provider);

// The provider a window name stands for, the inverse of provider_display_name; any other text
// (letter case counts) is Flatpak.
Provider provider_from_display_name(const QString& name);

}  // namespace vorel::frontend::provider_names
