#pragma once

#include <QCoroTask>
#include <filesystem>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "libvorel/errors.h"
#include "libvorel/file_identity.h"
#include "vorel-daemon/providers/appimage/github_client.h"
#include "vorel-daemon/providers/appimage/machine_arch.h"
#include "vorel-daemon/providers/appimage/release_build.h"
#include "vorel-daemon/providers/appimage/replacement.h"

namespace vorel::daemon::providers::appimage {

// The newest release of a repository: its tag and the address of the asset chosen from it.
struct LatestRelease {
    std::string tag;
    std::string download_url;
    // The asset's size as the release lists it: the download never grows beyond it.
    std::optional<qint64> size;
    // Which upload of the asset this is: a tag that moves names a new one for each build.
    AssetBuild build;
    bool operator==(const LatestRelease&) const = default;
};

// What a latest-release answer offers a machine: the asset to fetch, or why there is none.
struct ReleaseChoice {
    std::optional<LatestRelease> release;
    // Assets match the pattern, but every one of them is named for another architecture.
    bool only_other_machines = false;
    // Why the release could not be asked for (no answer, a rate limit, a failure on GitHub's
    // side): not the same as a repository without such a release.
    std::optional<std::string> failure;
    bool operator==(const ReleaseChoice&) const = default;
};

// The asset of a latest-release answer for `machine`, among those whose lower-cased names match
// `lowered_pattern`: the first whose name carries the machine's architecture word, else the first
// that carries no architecture word; one named for another architecture is never taken (many
// projects publish a file per architecture, in no particular order). No release when nothing
// fits; an asset without a string "name" ends the search. An answer that lacks a string
// "tag_name" or an "assets" array, or whose chosen asset has no string "browser_download_url",
// is not GitHub's: no release, and the failure says the answer could not be read.
// The chosen asset's "size", "id" and "updated_at" come along when they have the documented types.
ReleaseChoice pick_release_asset(const nlohmann::json& answer, std::string_view lowered_pattern,
                                 const MachineArch& machine = this_machine());

// Asks the API for the repository's release of `tag` ("get a release by tag name"), its latest
// release when the tag is "latest" or empty, and picks the asset matching `pattern` (any letter
// case) for this machine. Every failure gives no release; one of the request or of its answer
// also says why (lookup_failure, unreadable_answer). A 404 is no release and no failure.
QCoro::Task<ReleaseChoice> github_latest_release(std::shared_ptr<GitHubClient> client,
                                                 std::string owner, std::string repo,
                                                 std::string pattern, std::string tag = "latest");

// Streams the release file into a new file beside `target` and puts it at the target's name only
// once every byte has arrived (as many as the release lists for the asset, else as the answer
// announces) and been flushed to disk, the file has proved an executable for this machine, and
// the name still leads to `installed`, the file the update began with: a failed, cut or
// overtaken download, or one that could not run here, leaves whatever lies at the name as it
// was, and nothing of its own behind (see Replacement). Only https addresses (plain http to a
// loopback host) are fetched. A cancellation aborts the transfer. Redirects (GitHub sends every
// asset on to its file storage) are followed to permitted addresses. The body never grows beyond
// `listed_size` (else kMaxUpdateBytes); a line slower than GitHubClient::download_rate() is
// given up.
QCoro::Task<Result<void>> download_github_update(std::shared_ptr<GitHubClient> client,
                                                 std::string url, std::filesystem::path target,
                                                 std::shared_ptr<const vorel::HeldFile> installed,
                                                 std::optional<qint64> listed_size = std::nullopt);

// Puts the new version `file` at `target`'s name while that name still leads to `installed` (see
// Replacement::place), then lets the file go; a name overtaken meanwhile, or a failure (`failed`
// followed by the system's reason), is the update's error.
QCoro::Task<Result<void>> place_new_version(std::shared_ptr<Replacement> file,
                                            std::shared_ptr<const vorel::HeldFile> installed,
                                            std::filesystem::path target, std::string failed);

// The most an update download takes when the release lists no size for the asset.
inline constexpr qint64 kMaxUpdateBytes = qint64(8) * 1024 * 1024 * 1024;

}  // namespace vorel::daemon::providers::appimage
