#pragma once

#include <QCoroTask>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "libvorel/types.h"
#include "vorel-daemon/providers/appimage/github_client.h"
#include "vorel-daemon/providers/appimage/lookup_failure.h"
#include "vorel-daemon/providers/appimage/release_build.h"
#include "vorel-daemon/support/stem_locks.h"

namespace vorel::daemon::providers::appimage {

// A GitHub repository: owner and name, both non-empty.
struct RepoRef {
    std::string owner;
    std::string repo;
    bool operator==(const RepoRef&) const = default;
};

// The update information of a record's text: the rest of its first "UPDATE_INFO=" line, or empty.
std::string record_update_info(const std::optional<std::string>& record_text);

// Whether an AppImage with update information has a newer release: the GitHub release it names
// (by its tag, or the latest) compared with the record's version, or, under the tag of the
// `installed` release, its asset's build with the installed one (release_is_update); or else the
// answer of "AppImageUpdate --check-for-update" (exit code 1). Every failure means no; a request
// that got no usable answer is noted in `notes`.
QCoro::Task<bool> check_update_available(std::string update_info,
                                         std::shared_ptr<GitHubClient> client, Package package,
                                         std::filesystem::path appimage_path,
                                         std::optional<InstalledRelease> installed = {},
                                         LookupNotes notes = {});

// Whether an AppImage without update information has a newer release in its GitHub repository
// (remembered in the record or searched by name): the version in the stem, else the recorded
// one, compared with the latest tag; the recorded one first once an update recorded the release
// it installed (`installed`, from the record), and under that release's tag its asset's build
// (release_is_update). No version at all: no request, no. Failed requests are noted in `notes`.
QCoro::Task<bool> guess_github_update_available(std::string stem, std::string recorded_version,
                                                std::filesystem::path record_file,
                                                std::shared_ptr<GitHubClient> client,
                                                std::shared_ptr<StemLocks> locks,
                                                std::optional<InstalledRelease> installed = {},
                                                LookupNotes notes = {});

// The repository of the record's "GITHUB_REPO=" line, or else the one the search finds for the
// name in the stem, which is then appended to the record under the stem's lock in `locks` (a
// record deleted meanwhile is not written again). Failed requests are noted in `notes`.
QCoro::Task<std::optional<RepoRef>> get_github_repo_for_stem(std::string stem,
                                                             std::filesystem::path record_file,
                                                             std::shared_ptr<GitHubClient> client,
                                                             std::shared_ptr<StemLocks> locks,
                                                             LookupNotes notes = {});

// The first of the five most-starred repositories of the same name whose latest release has an
// AppImage asset. The same name: equal once lower-cased without blanks, "-", "_" and "."; every
// other candidate, and one whose owner or name GitHub would not allow, is skipped (debug line).
// Names shorter than 3 bytes are not searched. A candidate without a latest release (404) is
// passed over; any other request that got no usable answer (no answer, a refusal, an answer that
// is not GitHub's JSON) ends the search, and why is noted in `notes`.
QCoro::Task<std::optional<RepoRef>> search_github_appimage_repo(
    std::shared_ptr<GitHubClient> client, std::string name, LookupNotes notes = {});

}  // namespace vorel::daemon::providers::appimage
