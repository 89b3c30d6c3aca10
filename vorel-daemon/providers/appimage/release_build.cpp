#include "vorel-daemon/providers/appimage/release_build.h"

#include "vorel-daemon/providers/appimage/names.h"
#include "vorel-daemon/providers/appimage/record.h"
#include "vorel-daemon/providers/appimage/release_names.h"

namespace vorel::daemon::providers::appimage {

std::optional<bool> other_build(const AssetBuild& installed, const AssetBuild& offered) {
    if (!installed.id.empty() && !offered.id.empty())
        return installed.id != offered.id;
    if (!installed.updated_at.empty() && !offered.updated_at.empty())
        return installed.updated_at != offered.updated_at;
    return std::nullopt;
}

std::optional<InstalledRelease> installed_release(std::string_view record_text) {
    std::string tag = first_value(record_text, "RELEASE=").value_or("");
    if (tag.empty())
        return std::nullopt;
    InstalledRelease installed;
    installed.tag = std::move(tag);
    installed.build.id = first_value(record_text, "RELEASE_ASSET_ID=").value_or("");
    installed.build.updated_at = first_value(record_text, "RELEASE_ASSET_UPDATED=").value_or("");
    return installed;
}

bool release_is_update(const std::optional<InstalledRelease>& installed, std::string_view version,
                       std::string_view tag, const AssetBuild& build) {
    // The record keeps the tag on one line: compared in that form.
    if (installed && installed->tag == single_line(tag)) {
        if (const std::optional<bool> other = other_build(installed->build, build))
            return *other;
    }
    return versions_differ(version, tag);
}

}  // namespace vorel::daemon::providers::appimage
