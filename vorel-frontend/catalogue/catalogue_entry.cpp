#include "vorel-frontend/catalogue/catalogue_entry.h"

#include <algorithm>

namespace vorel::frontend::catalogue {

std::string age_rating(const std::optional<appstream::ContentRating>& rating) {
    if (!rating) {
        return {};
    }
    auto highest = appstream::RatingValue::None;
    for (const auto& attribute : rating->attributes) {
        highest = std::max(highest, attribute.value);
    }
    switch (highest) {
        case appstream::RatingValue::None:
            return "All ages";
        case appstream::RatingValue::Mild:
            return "7+";
        case appstream::RatingValue::Moderate:
            return "12+";
        case appstream::RatingValue::Intense:
            return "18+";
    }
    return {};
}

AppStreamEntry component_to_entry(const appstream::Component& component) {
    AppStreamEntry entry;
    entry.id = component.id;
    entry.name = component.name.value_or(std::string());
    entry.summary = component.summary.value_or(std::string());
    entry.age_rating = age_rating(component.content_rating);
    if (!component.icons.empty()) {
        const appstream::Icon& icon = component.icons.front();
        entry.icon = icon.kind == appstream::IconKind::Remote ? icon.value : "local:" + icon.value;
    }
    entry.license = component.project_license;
    const auto homepage =
        std::find_if(component.urls.begin(), component.urls.end(),
                     [](const appstream::ProjectUrl& url) { return url.type == "homepage"; });
    if (homepage != component.urls.end()) {
        entry.homepage = homepage->url;
    }
    return entry;
}

std::optional<AppStreamEntry> find_by_id(const AppStreamDb& db, std::string_view id) {
    const appstream::CatalogueComponent* found = db.find(id);
    if (found == nullptr) {
        return std::nullopt;
    }
    return component_to_entry(found->component);
}

}  // namespace vorel::frontend::catalogue
