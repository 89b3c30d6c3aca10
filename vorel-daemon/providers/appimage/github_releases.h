#pragma once

#include <QCoroTask>
#include <filesystem>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "libvorel/errors.h"
#include "vorel-daemon/providers/appimage/github_client.h"

namespace vorel::daemon::providers::appimage {

// The newest release of a repository: its tag and the address of the asset chosen from it.
struct LatestRelease {
    std::string tag;
    std::string download_url;
    bool operator==(const LatestRelease&) const = default;
};

// The release of a latest-release answer whose first asset, in the answer's order, has a name
// matching `lowered_pattern` once lower-cased. Nothing when the answer lacks a string "tag_name"
// or an "assets" array, when an asset before the match has no string "name", when the match has
// no string "browser_download_url", or when no asset matches.
std::optional<LatestRelease> pick_release_asset(const nlohmann::json& answer,
                                                std::string_view lowered_pattern);

// Asks the API for the repository's latest release and picks the asset matching `pattern` (any
// letter case). Every failure gives nothing.
QCoro::Task<std::optional<LatestRelease>> github_latest_release(
    std::shared_ptr<GitHubClient> client, std::string owner, std::string repo, std::string pattern);

// The file's temporary name beside the target while it downloads: the extension replaced by
// "download.tmp" ("Tool-1.2.AppImage" -> "Tool-1.2.download.tmp").
std::filesystem::path download_temp_path(const std::filesystem::path& target);

// Streams the release file into the temporary file and renames it over `target` only once every
// byte announced has arrived and been written, flushed to disk and closed: a failed or cut
// download leaves the installed file as it was. Only https addresses (plain http to a loopback
// host) are fetched. A cancellation aborts the transfer and deletes the temporary file.
QCoro::Task<Result<void>> download_github_update(std::shared_ptr<GitHubClient> client,
                                                 std::string url, std::filesystem::path target);

}  // namespace vorel::daemon::providers::appimage
