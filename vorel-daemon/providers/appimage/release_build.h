#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorel::daemon::providers::appimage {

// Which upload of a release's file: GitHub gives every uploaded asset an "id" of its own and
// stamps it with "updated_at". A moving tag ("continuous", "nightly") keeps its name for every
// build, so these, not the tag, tell one build under it from the next. Empty: not given.
struct AssetBuild {
    std::string id;
    std::string updated_at;
    bool operator==(const AssetBuild&) const = default;
};

// Whether the two are different uploads: by id when both have one (the file under an id never
// changes), else by time stamp when both have one; nothing when that cannot be told.
std::optional<bool> other_build(const AssetBuild& installed, const AssetBuild& offered);

// The release an update installed, as the record keeps it: its tag and the asset's build.
struct InstalledRelease {
    std::string tag;
    AssetBuild build;
    bool operator==(const InstalledRelease&) const = default;
};

// The record's first "RELEASE=", "RELEASE_ASSET_ID=" and "RELEASE_ASSET_UPDATED=" values; nothing
// without a non-empty "RELEASE=" (a record no update from a release wrote).
std::optional<InstalledRelease> installed_release(std::string_view record_text);

// Whether a release's tag and asset build are an update for an AppImage of `version`: under the
// tag an update installed, another build of the asset, when both builds are known; otherwise a
// tag that differs from the version.
bool release_is_update(const std::optional<InstalledRelease>& installed, std::string_view version,
                       std::string_view tag, const AssetBuild& build);

}  // namespace vorel::daemon::providers::appimage
