// Keeping the integration in step with the AppImage folder: the start-up scan, the watch that
// follows it, and the handling of each reported change.
#include <sys/stat.h>
#include <QCoroFuture>
#include <algorithm>

#include "vorel-daemon/detach.h"
#include "vorel-daemon/providers/appimage/appimage.h"
#include "vorel-daemon/providers/appimage/log.h"
#include "vorel-daemon/providers/appimage/names.h"
#include "vorel-daemon/providers/appimage/record.h"
#include "vorel-daemon/providers/appimage/watcher.h"
#include "vorel-daemon/support/pool_run.h"

namespace vorel::daemon::providers {

namespace fs = std::filesystem;

namespace {

using appimage::log;

// A folder's entries in the order the file system gives them, and whether the listing got to
// its end.
struct Listing {
    std::vector<fs::path> entries;
    bool complete = false;
};

Listing list_folder(const fs::path& folder) {
    Listing listing;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return listing;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            return listing;
        listing.entries.push_back(it->path());
    }
    listing.complete = true;
    return listing;
}

// Handles the watch's reports one at a time, in arrival order, until the watch is dropped.
QCoro::Task<> watch_task(std::shared_ptr<AppImageProvider> provider,
                         std::shared_ptr<appimage::ReportQueue> queue) {
    for (;;) {
        std::optional<appimage::WatchReport> report = co_await queue->next();
        if (!report)
            co_return;
        if (auto* error = std::get_if<std::string>(&*report)) {
            log()->warn("AppImage watch error: {}", *error);
            continue;
        }
        co_await appimage::handle_watch_event(provider,
                                              std::get<appimage::WatchEvent>(std::move(*report)));
    }
}

// Ends the watch when the last holder lets go.
struct WatchHolder {
    std::unique_ptr<appimage::FolderWatch> watch;
};

}  // namespace

QCoro::Task<> AppImageProvider::scan_and_sync() {
    const fs::path folder = appimages_dir_;
    auto list_job = [folder] {
        std::error_code ec;
        fs::create_directories(folder, ec);
        return list_folder(folder);
    };
    auto list_future = pool_run(std::move(list_job));
    const Listing appimages = co_await list_future;

    std::vector<std::string> known;
    for (const auto& path : appimages.entries) {
        auto stem = stem_from_path(path);
        if (!stem)
            continue;
        known.push_back(*stem);
        if (appimage::exists_following_links(info_file(*stem)))
            continue;
        // The folder watch runs beside the scan and may have integrated it meanwhile.
        auto guard = co_await lock_stem(*stem);
        if (appimage::exists_following_links(info_file(*stem)))
            continue;
        log()->info("New AppImage discovered: {}", *stem);
        auto processed = co_await integrate_locked(path, *stem);
        if (!processed.ok())
            log()->warn("Failed to process AppImage {}: {}", *stem, processed.error().to_string());
    }

    // Without a complete listing of the AppImage folder nothing counts as gone: an unreadable
    // folder must not remove every integration.
    if (!appimages.complete)
        co_return;

    const fs::path data = data_dir_;
    auto records_job = [data] { return list_folder(data); };
    auto records_future = pool_run(std::move(records_job));
    const Listing records = co_await records_future;
    for (const auto& path : records.entries) {
        if (path.extension() != ".info")
            continue;
        const std::string stem = path.stem().native();
        if (stem.empty() || appimage::display_form(stem) != stem)
            continue;
        if (std::find(known.begin(), known.end(), stem) != known.end() ||
            !appimage::is_single_component(stem))
            continue;
        // The bus is served while the scan runs: an install may have put the AppImage into the
        // folder since it was listed.
        auto guard = co_await lock_stem(stem);
        if (has_appimage_in_folder(stem))
            continue;
        log()->info("Orphaned AppImage info, cleaning up: {}", appimage::single_line(stem));
        co_await cleanup_locked(stem);
    }
}

bool AppImageProvider::has_appimage_in_folder(const std::string& stem) const {
    if (appimage::exists_following_links(default_appimage_path(stem)))
        return true;
    const auto text = appimage::read_text_file(info_file(stem));
    const auto path = text ? appimage::first_path(*text, "PATH=") : std::nullopt;
    return path &&
           fs::path(*path).lexically_normal().parent_path() == appimages_dir_.lexically_normal() &&
           appimage::exists_following_links(*path);
}

Expected<AppImageProvider::WatcherHandle, std::string> AppImageProvider::start_watcher(
    std::shared_ptr<AppImageProvider> provider) {
    const fs::path folder = provider->appimages_dir();
    // The watch starts before the scan, which would otherwise make the folder.
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    auto queue = std::make_shared<appimage::ReportQueue>();
    auto watch = appimage::FolderWatch::start(folder, queue);
    if (!watch.ok())
        return std::move(watch).error();
    auto holder = std::make_shared<WatchHolder>();
    holder->watch = std::move(watch).value();
    detach(watch_task(std::move(provider), std::move(queue)));
    log()->info("Watching {} for AppImages", appimage::quoted(folder.native()));
    return WatcherHandle(std::move(holder));
}

namespace {

// Holds the provider for the whole scan: the daemon may let go of it meanwhile.
QCoro::Task<> scan_holding(std::shared_ptr<AppImageProvider> provider) {
    co_await provider->scan_and_sync();
}

}  // namespace

// The watch starts before the scan: a file dropped in while the scan runs (it unpacks every new
// AppImage, which can take long) is reported to the watch instead of being missed until the next
// start. The stem's lock keeps the two from integrating one AppImage at once.
PackageSource::BackgroundWork AppImageProvider::start_background_work(
    std::shared_ptr<spdlog::logger> startup_log) {
    startup_log->info("Scanning AppImages directory...");
    auto self = shared_from_this();
    auto started = start_watcher(self);
    WatcherHandle watch;
    if (started.ok())
        watch = std::move(started).value();
    else
        startup_log->warn("AppImage watcher failed to start: {}", started.error());
    detach(scan_holding(std::move(self)));
    return watch;
}

QCoro::Task<> AppImageProvider::process_if_new(fs::path path) {
    auto stem = stem_from_path(path);
    if (!stem)
        co_return;
    if (!appimage::exists_following_links(path))
        co_return;
    auto guard = co_await lock_stem(*stem);
    if (appimage::exists_following_links(info_file(*stem)))
        co_return;
    log()->info("AppImage detected in watch dir: {}", *stem);
    auto processed = co_await integrate_locked(path, *stem);
    if (!processed.ok())
        log()->warn("Failed to process {}: {}", *stem, processed.error().to_string());
}

namespace appimage {

QCoro::Task<> handle_watch_event(std::shared_ptr<AppImageProvider> provider, WatchEvent event) {
    using Kind = WatchEvent::Kind;
    switch (event.kind) {
        case Kind::Created:
        case Kind::MovedInto:
            for (const auto& path : event.paths) {
                if (!is_appimage_path(path))
                    continue;
                // A regular file still being written is taken when its writer closes it: now it
                // would be unpacked and recorded half-copied. One that arrives whole, renamed or
                // linked in (`ln`, `cp -l`), never gets that report and is taken now. Folders
                // and links get no such report either.
                auto still_written_job = [path] {
                    struct stat st {};
                    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                           (st.st_size == 0 || open_for_writing(path));
                };
                auto still_written = pool_run(std::move(still_written_job));
                if (co_await still_written)
                    continue;
                co_await provider->process_if_new(path);
            }
            break;
        case Kind::ClosedWrite:
            for (const auto& path : event.paths) {
                if (is_appimage_path(path))
                    co_await provider->process_if_new(path);
            }
            break;
        case Kind::Removed:
            for (const auto& path : event.paths) {
                log()->debug("Remove event: {}", appimage::quoted(path.native()));
                auto stem = stem_from_path(path);
                if (!stem)
                    continue;
                log()->info("AppImage removed from watch dir: {}", *stem);
                co_await provider->cleanup_stem(*stem);
            }
            break;
        case Kind::Other:
            break;
    }
}

}  // namespace appimage

}  // namespace vorel::daemon::providers
