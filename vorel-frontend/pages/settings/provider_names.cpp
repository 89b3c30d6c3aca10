#include "vorel-frontend/pages/settings/provider_names.h"

namespace vorel::frontend::provider_names {

QString provider_display_name(Provider provider) {
    switch (provider) {
        case Provider::Flatpak:
            return QStringLiteral("Flatpak");
        case Provider::Distrobox:
            return QStringLiteral("Native");
        case Provider::Lutris:
            return QStringLiteral("Lutris");
        case Provider::AppImage:
            return QStringLiteral("AppImage");
    }
    return QStringLiteral("Flatpak");
}

Provider provider_from_display_name(const QString& name) {
    for (Provider provider :
         {Provider::Flatpak, Provider::Distrobox, Provider::Lutris, Provider::AppImage}) {
        if (name == provider_display_name(provider))
            return provider;
    }
    return Provider::Flatpak;
}

}  // namespace vorel::frontend::provider_names
