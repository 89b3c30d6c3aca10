#include "vorel-frontend/pages/list/dedup_by_preference.h"

#include <QString>
#include <map>
#include <set>
#include <string>

namespace vorel::frontend::packages {

namespace {

// Full Unicode lower-casing, nothing else: no trimming, no other normalisation.
QString lowered(const std::string& name) {
    return QString::fromStdString(name).toLower();
}

}  // namespace

std::vector<Package> dedup_by_preference(std::vector<Package> packages, const Settings& settings) {
    std::map<QString, std::string> flatpak_ids;  // lower-cased name -> id of the last Flatpak one
    std::set<QString> native_names;
    for (const Package& package : packages) {
        if (package.provider == Provider::Flatpak)
            flatpak_ids[lowered(package.name)] = package.id;
        else if (package.provider == Provider::Distrobox)
            native_names.insert(lowered(package.name));
    }

    std::vector<Package> kept;
    kept.reserve(packages.size());
    for (Package& package : packages) {
        const QString name = lowered(package.name);
        bool keep = true;
        switch (package.provider) {
            case Provider::Flatpak:
                if (native_names.contains(name))
                    keep = settings.preferred_for(package.id) == Provider::Flatpak;
                break;
            case Provider::Distrobox:
                if (const auto twin = flatpak_ids.find(name); twin != flatpak_ids.end())
                    keep = settings.preferred_for(twin->second) == Provider::Distrobox;
                break;
            case Provider::Lutris:
                if (native_names.contains(name))
                    keep = settings.preferred_for(package.id) == Provider::Lutris;
                break;
            case Provider::AppImage:
                break;
        }
        if (keep)
            kept.push_back(std::move(package));
    }
    return kept;
}

}  // namespace vorel::frontend::packages
