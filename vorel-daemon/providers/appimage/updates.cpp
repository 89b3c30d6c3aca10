// Update checks over every installed AppImage, and the update of one AppImage: the GitHub
// release its update information names, the GitHub repository of its record or of a search, or
// else the update tool; the new file takes the AppImage's name only while that name still leads
// to the file the update began with, and is integrated again.
#include <QCoroFuture>

#include "libvorel/file_identity.h"
#include "vorel-daemon/providers/appimage/appimage.h"
#include "vorel-daemon/providers/appimage/elf.h"
#include "vorel-daemon/providers/appimage/github_info.h"
#include "vorel-daemon/providers/appimage/github_releases.h"
#include "vorel-daemon/providers/appimage/log.h"
#include "vorel-daemon/providers/appimage/lookup_failure.h"
#include "vorel-daemon/providers/appimage/machine_arch.h"
#include "vorel-daemon/providers/appimage/names.h"
#include "vorel-daemon/providers/appimage/record.h"
#include "vorel-daemon/providers/appimage/update_checks.h"
#include "vorel-daemon/providers/appimage/update_tool.h"
#include "vorel-daemon/support/child_run.h"
#include "vorel-daemon/support/pool_files.h"
#include "vorel-daemon/support/pool_run.h"

namespace vorel::daemon::providers {

namespace fs = std::filesystem;

namespace {

using appimage::log;

// One record to examine.
struct UpdateEntry {
    Package package;
    std::string stem;
    fs::path appimage;
    fs::path record_file;
    std::string update_info;  // empty: guess through GitHub
    // The release an update installed, as the record tells.
    std::optional<appimage::InstalledRelease> installed;
};

// What the check workers share: the next entry to take and each entry's answer.
struct CheckRound {
    std::vector<UpdateEntry> entries;
    std::vector<bool> available;
    std::size_t next = 0;
    std::shared_ptr<appimage::GitHubClient> client;
    std::shared_ptr<StemLocks> locks;  // the record edits take the stem
};

QCoro::Task<bool> check_entry(UpdateEntry entry, std::shared_ptr<appimage::GitHubClient> client,
                              std::shared_ptr<StemLocks> locks) {
    auto notes = std::make_shared<appimage::LookupNote>();
    bool available = false;
    if (!entry.update_info.empty()) {
        available = co_await appimage::check_update_available(
            entry.update_info, client, entry.package, entry.appimage, entry.installed, notes);
    } else {
        available = co_await appimage::guess_github_update_available(
            entry.stem, entry.package.version, entry.record_file, client, locks, entry.installed,
            notes);
    }
    // Not listed is not the same as checked and current: the log tells which.
    if (notes->why && !available) {
        log()->warn("Update check for {} could not be made: {}", appimage::single_line(entry.stem),
                    appimage::single_line(*notes->why));
    }
    co_return available;
}

VorelError lookup_failed(const std::string& stem, const std::string& why) {
    log()->warn("GitHub release lookup failed for {}: {}", appimage::single_line(stem),
                appimage::single_line(why));
    return VorelError::provider_error(why);
}

// Takes entries one after another until none is left; several of these run side by side.
QCoro::Task<> check_worker(std::shared_ptr<CheckRound> round) {
    while (round->next < round->entries.size()) {
        const std::size_t index = round->next++;
        const bool available =
            co_await check_entry(round->entries[index], round->client, round->locks);
        round->available[index] = available;
    }
}

// Why the file at `path` is not the provider's to write over, or nothing when it is: it must lie
// directly in the AppImage folder, and so must the file it leads to, since the tool writes
// through a link. A record edited or left from elsewhere can name any file of the user's.
std::optional<std::string> not_ours_to_replace(const fs::path& path, const fs::path& folder) {
    std::error_code ec;
    const fs::path real = fs::canonical(path, ec);
    if (!ec && appimage::directly_inside(path, folder)) {
        const fs::path real_folder = fs::canonical(folder, ec);
        if (!ec && appimage::directly_inside(real, real_folder))
            return std::nullopt;
    }
    return "The file " + appimage::single_line(appimage::display_form(ec ? path : real)) +
           " is not in the AppImage folder " +
           appimage::single_line(appimage::display_form(folder)) + ": it is left as it is";
}

}  // namespace

QCoro::Task<std::string> AppImageProvider::update_info_of(std::string stem, fs::path appimage) {
    const fs::path record = info_file(stem);
    auto job = [record, appimage] {
        std::string info = appimage::record_update_info(read_text_file_now(record));
        if (info.empty())
            info = appimage::read_upd_info_from_elf(appimage).value_or("");
        return info;
    };
    auto future = pool_run(std::move(job));
    std::string info = co_await future;
    co_return info;
}

QCoro::Task<Result<std::vector<Package>>> AppImageProvider::list_updates() {
    auto listed = co_await read_installed();
    auto round = std::make_shared<CheckRound>();
    round->client = std::make_shared<appimage::GitHubClient>();
    round->locks = locks_;
    std::vector<UpdateEntry> with_info;
    std::vector<UpdateEntry> without_info;
    for (auto& package : listed.value()) {
        UpdateEntry entry;
        constexpr std::string_view kPrefix = "appimage:";
        if (package.id.starts_with(kPrefix))
            entry.stem = package.id.substr(kPrefix.size());
        entry.record_file = info_file(entry.stem);
        entry.appimage = co_await resolve_appimage_path(entry.stem);
        const fs::path appimage = entry.appimage;
        auto exists_job = [appimage] { return appimage::exists_following_links(appimage); };
        auto exists_future = pool_run(std::move(exists_job));
        if (!co_await exists_future)
            continue;
        entry.update_info = co_await update_info_of(entry.stem, entry.appimage);
        const fs::path record = entry.record_file;
        auto release_job = [record] {
            const auto text = read_text_file_now(record);
            return text ? appimage::installed_release(*text) : std::nullopt;
        };
        auto release_future = pool_run(std::move(release_job));
        entry.installed = co_await release_future;
        entry.package = std::move(package);
        (entry.update_info.empty() ? without_info : with_info).push_back(std::move(entry));
    }
    round->entries = std::move(with_info);
    for (auto& entry : without_info)
        round->entries.push_back(std::move(entry));
    round->available.assign(round->entries.size(), false);

    // GitHub answers about 60 unauthenticated requests an hour: a few checks at a time keep a
    // large folder from firing all of them at once, and still overlap the waits.
    std::vector<QCoro::Task<>> workers;
    const std::size_t count = std::min(kConcurrentChecks, round->entries.size());
    for (std::size_t i = 0; i < count; ++i)
        workers.push_back(check_worker(round));
    for (auto& worker : workers)
        co_await std::move(worker);

    std::vector<Package> updates;
    for (std::size_t i = 0; i < round->entries.size(); ++i) {
        if (round->available[i])
            updates.push_back(round->entries[i].package);
    }
    co_return updates;
}

QCoro::Task<Result<void>> AppImageProvider::update(std::string id) {
    co_return co_await update_with_progress(std::move(id), ProgressSender{}, CancelHandle{});
}

QCoro::Task<Result<void>> AppImageProvider::update_with_progress(std::string id, ProgressSender,
                                                                 CancelHandle cancel) {
    constexpr std::string_view kPrefix = "appimage:";
    if (!id.starts_with(kPrefix))
        co_return VorelError::provider_error("Invalid AppImage id: " + id);
    const std::string stem = id.substr(kPrefix.size());
    if (!appimage::is_single_component(stem))
        co_return VorelError::provider_error("Invalid AppImage id: " + id);

    // Judged at its turn: after an install or removal of the same AppImage that came first.
    auto changes = change_locks_;
    auto updating = co_await changes->lock(stem, cancel);
    if (!updating || cancel.is_cancelled())
        co_return VorelError::cancelled();
    const fs::path path = co_await resolve_appimage_path(stem);
    auto exists_job = [path] { return appimage::exists_following_links(path); };
    auto exists_future = pool_run(std::move(exists_job));
    if (!co_await exists_future)
        co_return VorelError::package_not_found(id);
    const fs::path folder = appimages_dir_;
    auto ours_job = [path, folder] { return not_ours_to_replace(path, folder); };
    auto ours_future = pool_run(std::move(ours_job));
    if (auto refused = co_await ours_future)
        co_return VorelError::provider_error(*refused);
    // The file the update begins with, held open to its end: only while the name still leads to
    // it is the name given to the new version. One removed by hand meanwhile is not brought back,
    // and a file put there since (even one that got the number of the old) is not replaced.
    auto hold_job = [path] {
        std::error_code error;
        auto held = std::make_shared<vorel::HeldFile>(vorel::HeldFile::open(path, error));
        return std::make_pair(held, error);
    };
    auto hold_future = pool_run(std::move(hold_job));
    const auto held = co_await hold_future;
    const std::shared_ptr<const vorel::HeldFile> installed = held.first;
    if (held.second == std::errc::no_such_file_or_directory)
        co_return VorelError::package_not_found(id);
    if (held.second)
        co_return VorelError::provider_error("Cannot open " +
                                             appimage::single_line(appimage::display_form(path)) +
                                             ": " + appimage::os_error_text(held.second));
    const std::string update_info = co_await update_info_of(stem, path);
    if (cancel.is_cancelled())
        co_return VorelError::cancelled();

    auto client = std::make_shared<appimage::GitHubClient>(cancel);
    // The release named by the update information, else one found by searching GitHub for the
    // stem when there is no update information at all. A lookup that could not be made is this
    // update's failure: the tool would only meet the same refusal, or fail in words of its own.
    appimage::ReleaseChoice choice;
    std::string repository;
    std::string_view found_how;
    if (auto github = appimage::parse_github_info(update_info)) {
        choice = co_await appimage::github_latest_release(client, github->owner, github->repo,
                                                          github->pattern, github->tag);
        if (cancel.is_cancelled())
            co_return VorelError::cancelled();
        if (choice.failure)
            co_return lookup_failed(stem, *choice.failure);
        if (!choice.release && !choice.only_other_machines)
            log()->warn("GitHub release lookup failed for {}", appimage::single_line(stem));
        repository = github->owner + "/" + github->repo;
        found_how = "from GitHub";
    } else if (update_info.empty()) {
        auto notes = std::make_shared<appimage::LookupNote>();
        auto repo = co_await appimage::get_github_repo_for_stem(stem, info_file(stem), client,
                                                                locks_, notes);
        if (cancel.is_cancelled())
            co_return VorelError::cancelled();
        if (notes->why)
            co_return lookup_failed(stem, *notes->why);
        if (repo) {
            choice = co_await appimage::github_latest_release(client, repo->owner, repo->repo,
                                                              "*.appimage");
            if (cancel.is_cancelled())
                co_return VorelError::cancelled();
            if (choice.failure)
                co_return lookup_failed(stem, *choice.failure);
            repository = repo->owner + "/" + repo->repo;
        }
        found_how = "via GitHub search";
    }
    // The tool would fetch the same release's files: nothing here could replace the AppImage.
    if (choice.only_other_machines) {
        co_return VorelError::provider_error(
            "The latest release of " + appimage::single_line(repository) +
            " has no AppImage for this machine (" + appimage::this_machine().name + ")");
    }
    const auto& release = choice.release;
    bool replaced = false;
    appimage::InstalledRelease installed_release;
    if (release) {
        // Tag and address are the API's words: kept to one line each.
        log()->info("Downloading {} update {} ({}) — {}", appimage::single_line(stem), found_how,
                    appimage::single_line(release->tag),
                    appimage::single_line(release->download_url));
        auto downloaded = co_await appimage::download_github_update(client, release->download_url,
                                                                    path, installed, release->size);
        if (!downloaded.ok())
            co_return downloaded;
        replaced = true;
        installed_release = {release->tag, release->build};
    }

    if (!replaced) {
        if (cancel.is_cancelled())
            co_return VorelError::cancelled();
        auto updated = co_await appimage::update_with_tool(path, stem, update_work_dir());
        if (!updated.ok())
            co_return updated.error();
        if (cancel.is_cancelled())
            co_return VorelError::cancelled();
        auto in_place = co_await appimage::place_new_version(
            std::move(updated).value(), installed, path, "Failed to place the updated file: ");
        if (!in_place.ok())
            co_return in_place;
    }
    if (cancel.is_cancelled())
        co_return VorelError::cancelled();
    co_return co_await process_appimage(path, stem, std::move(cancel), installed_release);
}

}  // namespace vorel::daemon::providers
