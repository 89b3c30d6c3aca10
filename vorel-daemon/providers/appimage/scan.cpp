// Keeping the integration in step with the AppImage folder: the start-up scan, the watch that
// follows it, and the handling of each reported change.
#include <sys/stat.h>
#include <QCoroFuture>
#include <algorithm>

#include "libvorel/regular_file.h"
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
                         std::shared_ptr<appimage::ReportQueue> queue,
                         std::weak_ptr<appimage::FolderWatch> watch) {
    for (;;) {
        std::optional<appimage::WatchReport> report = co_await queue->next();
        if (!report)
            co_return;
        if (auto* error = std::get_if<std::string>(&*report)) {
            log()->warn("AppImage watch error: {}", *error);
            continue;
        }
        co_await appimage::handle_watch_event(
            provider, std::get<appimage::WatchEvent>(std::move(*report)), watch);
    }
}

// Ends the watch when the last holder lets go.
struct WatchHolder {
    std::shared_ptr<appimage::FolderWatch> watch;
};

// Whether the entry is a regular file (links followed). Anything else is logged and left alone
// without being opened: a FIFO would hold its reader, and every report behind it, until someone
// wrote to it.
QCoro::Task<bool> regular_or_skipped(fs::path path) {
    auto job = [path] { return vorel::is_regular_file(path); };
    auto future = pool_run(std::move(job));
    const bool regular = co_await future;
    if (!regular)
        log()->warn("Skipping {}: not a regular file", appimage::quoted(path.native()));
    co_return regular;
}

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
        if (co_await recorded_file_present(*stem))
            continue;
        if (!co_await regular_or_skipped(path))
            continue;
        // The folder watch runs beside the scan and may have integrated it meanwhile.
        auto guard = co_await lock_stem(*stem);
        if (co_await recorded_file_present(*stem))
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
    const auto path = appimage::recorded_path_now(info_file(stem));
    return path && appimage::directly_inside(*path, appimages_dir_);
}

QCoro::Task<bool> AppImageProvider::recorded_file_present(std::string stem, fs::path except) {
    const fs::path record = info_file(stem);
    auto job = [record, except] {
        const auto path = appimage::recorded_path_now(record);
        return path && (except.empty() || path->lexically_normal() != except.lexically_normal());
    };
    auto future = pool_run(std::move(job));
    const bool present = co_await future;
    co_return present;
}

QCoro::Task<bool> AppImageProvider::cleanup_after_removal(fs::path removed, std::string stem) {
    if (!appimage::is_single_component(stem))
        co_return false;
    auto guard = co_await lock_stem(stem);
    // Another file of the stem (Tool.AppImage beside a deleted Tool.appimage) is the one the
    // record names: its integration is not the deleted file's to remove.
    if (co_await recorded_file_present(stem, removed))
        co_return false;
    co_await cleanup_locked(std::move(stem));
    co_return true;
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
    std::weak_ptr<appimage::FolderWatch> followed = holder->watch;
    detach(watch_task(std::move(provider), std::move(queue), std::move(followed)));
    log()->info("Watching {} for AppImages", appimage::quoted(folder.native()));
    return WatcherHandle(std::move(holder));
}

namespace {

// Holds the provider for the whole scan: the daemon may let go of it meanwhile.
QCoro::Task<> scan_holding(std::shared_ptr<AppImageProvider> provider) {
    co_await provider->scan_and_sync();
}

// The same for the removal of what unfinished updates left, which waits for any update of a
// stem that runs: beside the scan, not before it.
QCoro::Task<> leftovers_holding(std::shared_ptr<AppImageProvider> provider) {
    co_await provider->remove_leftovers();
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
    detach(leftovers_holding(self));
    detach(scan_holding(std::move(self)));
    return watch;
}

QCoro::Task<> AppImageProvider::process_if_new(fs::path path) {
    auto stem = stem_from_path(path);
    if (!stem)
        co_return;
    if (!appimage::exists_following_links(path))
        co_return;
    if (!co_await regular_or_skipped(path))
        co_return;
    auto guard = co_await lock_stem(*stem);
    if (co_await recorded_file_present(*stem))
        co_return;
    log()->info("AppImage detected in watch dir: {}", *stem);
    auto processed = co_await integrate_locked(path, *stem);
    if (!processed.ok())
        log()->warn("Failed to process {}: {}", *stem, processed.error().to_string());
}

namespace appimage {

namespace {

// Integrates a file that arrived in the folder once no process writes it any more. One written
// in the folder reports its close there; one still written elsewhere under another name (a hard
// link of a download in progress) reports it only to a watch on the file itself, so the file is
// followed before it is looked at: a close after the look is reported all the same.
QCoro::Task<> take_when_written(std::shared_ptr<AppImageProvider> provider,
                                std::weak_ptr<FolderWatch> watch, fs::path path) {
    auto regular_job = [path] { return vorel::is_regular_file(path); };
    auto regular_future = pool_run(std::move(regular_job));
    const bool regular = co_await regular_future;
    bool following = false;
    if (auto followed = watch.lock(); followed && regular)
        following = followed->follow_closing(path);
    if (following) {
        auto written_job = [path] {
            struct stat st {};
            return ::stat(path.c_str(), &st) == 0 && (st.st_size == 0 || open_for_writing(path));
        };
        auto written_future = pool_run(std::move(written_job));
        if (co_await written_future)
            co_return;  // its writer's close brings it back here
    }
    // The watch may have ended while the file was looked at.
    if (auto still = watch.lock())
        still->unfollow(path);
    co_await provider->process_if_new(path);
}

// The AppImage files of a stem that lie in the folder now.
std::vector<fs::path> appimages_of_stem(const fs::path& folder, const std::string& stem) {
    std::vector<fs::path> out;
    for (auto& path : list_folder(folder).entries) {
        if (AppImageProvider::stem_from_path(path) == stem)
            out.push_back(std::move(path));
    }
    return out;
}

}  // namespace

QCoro::Task<> handle_watch_event(std::shared_ptr<AppImageProvider> provider, WatchEvent event,
                                 std::weak_ptr<FolderWatch> watch) {
    using Kind = WatchEvent::Kind;
    switch (event.kind) {
        case Kind::Created:
        case Kind::MovedInto:
        case Kind::WriterClosed:
            for (const auto& path : event.paths) {
                if (is_appimage_path(path))
                    co_await take_when_written(provider, watch, path);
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
                if (auto followed = watch.lock())
                    followed->unfollow(path);
                auto stem = stem_from_path(path);
                if (!stem)
                    continue;
                log()->info("AppImage removed from watch dir: {}", *stem);
                if (!co_await provider->cleanup_after_removal(path, *stem))
                    continue;
                // While a file of the stem is left in the folder, one of them stays integrated.
                const fs::path folder = provider->appimages_dir();
                const std::string wanted = *stem;
                auto others_job = [folder, wanted] { return appimages_of_stem(folder, wanted); };
                auto others_future = pool_run(std::move(others_job));
                const std::vector<fs::path> others = co_await others_future;
                for (const auto& other : others) {
                    if (other != path)
                        co_await take_when_written(provider, watch, other);
                }
            }
            break;
        case Kind::Other:
            break;
    }
}

}  // namespace appimage

}  // namespace vorel::daemon::providers
