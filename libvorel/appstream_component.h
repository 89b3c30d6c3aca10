#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorel::appstream {

// One component of an AppStream collection, reduced to what Vorel shows. Texts are the
// untranslated ones (the element without a language attribute); addresses are in the normalised
// WHATWG serialisation. Lists keep the collection's order.

enum class IconKind { Stock, Cached, Remote, Local };

struct Icon {
    IconKind kind = IconKind::Stock;
    // Stock: the icon name; Cached: the file name as the collection gives it; Local: the file
    // path; Remote: the address.
    std::string value;
    bool operator==(const Icon&) const = default;
};

enum class ImageKind { Source, Thumbnail };

struct Image {
    ImageKind kind = ImageKind::Source;
    std::string url;
    bool operator==(const Image&) const = default;
};

struct Screenshot {
    std::vector<Image> images;
    bool operator==(const Screenshot&) const = default;
};

// Content-attribute values, from low to high.
enum class RatingValue { None, Mild, Moderate, Intense };

struct ContentAttribute {
    std::string id;
    RatingValue value = RatingValue::None;
    bool operator==(const ContentAttribute&) const = default;
};

struct ContentRating {
    std::string type;  // the rating system, e.g. "oars-1.1"; may be empty
    std::vector<ContentAttribute> attributes;
    bool operator==(const ContentRating&) const = default;
};

struct ProjectUrl {
    std::string type;  // "homepage", "bugtracker", "donation", ... as written
    std::string url;
    bool operator==(const ProjectUrl&) const = default;
};

struct Component {
    std::string type;  // the component's type attribute as written; empty when absent
    std::string id;
    std::optional<std::string> name;     // untranslated name
    std::optional<std::string> summary;  // untranslated summary
    std::vector<Icon> icons;
    std::vector<Screenshot> screenshots;
    std::vector<std::string> categories;  // as written
    std::optional<ContentRating> content_rating;
    std::optional<std::string> project_license;
    std::vector<ProjectUrl> urls;

    // Desktop or console application ("desktop-application"/"desktop",
    // "console-application"/"console"); every other type and a missing type are not.
    bool is_application() const;

    bool operator==(const Component&) const = default;
};

// The canonical name of a category registered in the freedesktop menu standard (main,
// additional and reserved categories), or none when `text` is not one of them exactly.
std::optional<std::string_view> registered_category(std::string_view text);

// True when one of the component's registered categories equals `key` after lower-casing both
// (full Unicode lower-casing, whole-text comparison, no trimming). Unregistered categories never
// match.
bool in_category(const Component& component, std::string_view key);

}  // namespace vorel::appstream
