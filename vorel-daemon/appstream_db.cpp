#include "vorel-daemon/appstream_db.h"

#include <algorithm>

namespace vorel::daemon::appstream_db {

namespace {

constexpr std::size_t kMaxScreenshots = 5;

std::optional<std::string> icon_text(const appstream::Component& component) {
    if (component.icons.empty()) {
        return std::nullopt;
    }
    const appstream::Icon& icon = component.icons.front();
    if (icon.kind == appstream::IconKind::Remote) {
        return icon.value;
    }
    return "local:" + icon.value;
}

}  // namespace

AppStreamEntry component_to_entry(const appstream::Component& component,
                                  std::optional<std::string> remote) {
    AppStreamEntry entry;
    entry.icon = icon_text(component);
    for (const auto& screenshot : component.screenshots) {
        if (entry.screenshots.size() == kMaxScreenshots) {
            break;
        }
        if (screenshot.images.empty()) {
            continue;
        }
        const auto source = std::find_if(screenshot.images.begin(), screenshot.images.end(),
                                         [](const appstream::Image& image) {
                                             return image.kind == appstream::ImageKind::Source;
                                         });
        entry.screenshots.push_back(
            source != screenshot.images.end() ? source->url : screenshot.images.front().url);
    }
    entry.id = component.id;
    entry.name = component.name.value_or(std::string());
    entry.summary = component.summary.value_or(std::string());
    entry.remote = std::move(remote);
    return entry;
}

std::optional<AppStreamEntry> find_by_id(const AppStreamDb& db, std::string_view id) {
    const appstream::CatalogueComponent* found = db.find(id);
    if (found == nullptr) {
        return std::nullopt;
    }
    return component_to_entry(found->component, found->remote);
}

Package entry_to_flatpak_package(AppStreamEntry entry, bool installed) {
    Package package;
    package.name = entry.name.empty() ? entry.id : std::move(entry.name);
    package.id = std::move(entry.id);
    package.version = std::string();
    package.description = std::move(entry.summary);
    package.provider = Provider::Flatpak;
    package.installed = installed;
    package.icon_url = std::move(entry.icon);
    package.remote = std::move(entry.remote);
    package.screenshots = std::move(entry.screenshots);
    return package;
}

}  // namespace vorel::daemon::appstream_db
