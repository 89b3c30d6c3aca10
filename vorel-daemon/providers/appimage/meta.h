#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vorel::daemon::providers {

// What the desktop needs to know about one AppImage. `icon` names a temporary copy of the chosen
// icon that the receiver owns (copies and deletes).
struct AppImageMeta {
    std::string name;
    std::string version;
    std::string comment;
    std::string categories;
    std::string update_info;
    std::optional<std::filesystem::path> icon;

    // The record of an AppImage that cannot be read: the name is the file stem up to its first
    // "-" or "_" ("Unknown App" when the stem is missing or not UTF-8), every other field empty.
    static AppImageMeta default_from_path(const std::filesystem::path& path);

    bool operator==(const AppImageMeta&) const = default;
};

namespace appimage {

// The keys of the "[Desktop Entry]" group of a desktop entry's text; `icon` stays empty.
AppImageMeta parse_desktop(std::string_view text);

// The trimmed text of the first plain "<summary>" element, if any and not blank.
std::optional<std::string> extract_appstream_summary(std::string_view xml);

}  // namespace appimage

}  // namespace vorel::daemon::providers
