#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "vorel-daemon/providers/appimage/appimage.h"
#include "vorel-daemon/providers/lutris/lutris.h"
#include "vorel-daemon/providers/native/distrobox.h"
#include "vorel-daemon/providers/progress.h"
#include "vorel-daemon/providers/provider.h"

namespace vorel::daemon::providers {

// The dispatcher over the four sources. Operations on one package go to one source chosen by the
// package id; lists are gathered from several sources and concatenated in fixed orders (a failing
// source is left out silently); searches are answered from a cache of every source's whole
// catalogue, kept for 900 seconds and dropped whenever a source reports a change of its own.
// Main thread only: the cache is owned by that thread.
class MultiProvider {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    struct Sources {
        std::shared_ptr<PackageSource> flatpak;
        std::shared_ptr<PackageSource> distrobox;
        std::shared_ptr<PackageSource> lutris;
        std::shared_ptr<PackageSource> appimage;
    };

    // The daemon's dispatcher: takes the three providers the start-up built and makes the
    // Flatpak source itself. The cache starts empty.
    MultiProvider(DistroboxProvider distrobox, LutrisProvider lutris, AppImageProvider appimage);
    // Any four sources, and the clock that dates the cache (tests inject both).
    explicit MultiProvider(Sources sources, Clock clock = std::chrono::steady_clock::now);
    // The sources' change reports reach the cache through `this`.
    MultiProvider(const MultiProvider&) = delete;
    MultiProvider& operator=(const MultiProvider&) = delete;

    // The Flatpak form of a package id: no '/' or ';', none of the "distrobox:", "lutris:" and
    // "appimage:" prefixes, and at least two dots.
    static bool is_flatpak_id(std::string_view id);

    // Fetches all four catalogues at once and stores them as the cache, then returns them.
    QCoro::Task<std::vector<Package>> fetch_and_store();
    QCoro::Task<> refresh_cache();
    // The cached list while it is younger than 900 seconds, otherwise a fresh fetch.
    QCoro::Task<std::vector<Package>> all_packages();
    // Empties the cache. A fill that was already running when this is called will not store its
    // list, which may predate the change that caused the invalidation.
    void invalidate_package_cache();

    // The operations the bus serves; installs and updates go through the long operations below.
    QCoro::Task<Result<std::vector<Package>>> search(std::string query);
    QCoro::Task<Result<std::vector<Package>>> list_installed();
    QCoro::Task<Result<std::vector<Package>>> list_updates();
    // `started` runs when the removal begins, which may be after a wait for its turn; a cancel of
    // `cancel` before then means it never happens (see PackageSource::remove_in_turn).
    QCoro::Task<Result<void>> remove(std::string id, std::function<void()> started = {},
                                     CancelHandle cancel = {});
    QCoro::Task<Result<void>> run(std::string id);
    QCoro::Task<Result<std::vector<Package>>> search_category(std::string category);
    QCoro::Task<Result<std::optional<Package>>> get_app_info(std::string id);

    // The long operations, reporting percentages into `progress` (an AppImage operation reports
    // 10 before and 100 after it). Cancelling `cancel` stops the Flatpak source's blocking work and
    // makes the other sources give up at their next step.
    QCoro::Task<Result<void>> install_with_progress(std::string id, ProgressSender progress,
                                                    CancelHandle cancel = {});
    QCoro::Task<Result<void>> update_with_progress(std::string id, ProgressSender progress,
                                                   CancelHandle cancel = {});
    QCoro::Task<Result<void>> install_flatpakref_with_progress(std::string url,
                                                               ProgressSender progress,
                                                               CancelHandle cancel = {});

    // Starts every source's background work (see PackageSource); dropping the handle ends it.
    PackageSource::BackgroundWork start_background_work(
        std::shared_ptr<spdlog::logger> startup_log);

    // Whether the cache holds a list now (fresh or stale).
    bool has_cached_packages() const { return cache_.has_value(); }

private:
    std::array<PackageSource*, 4> each_source() const;
    // The source that handles the id.
    static Provider route(std::string_view id);
    PackageSource& routed_source(std::string_view id);
    PackageSource& source_of(Provider provider);

    // One fill's list, never changed once stored, with the lower-cased name, id and description
    // of every package, so that a search neither copies the list nor lower-cases it again.
    struct Catalogue {
        std::vector<Package> packages;
        std::vector<std::string> folded;  // three per package: name, id, description
    };
    struct CacheEntry {
        std::chrono::steady_clock::time_point stamp;
        std::shared_ptr<const Catalogue> catalogue;
    };
    // Fetches all four sources and stores the result unless an invalidation came meanwhile.
    QCoro::Task<std::shared_ptr<const Catalogue>> fill();
    // The fresh cached catalogue, or a new fill.
    QCoro::Task<std::shared_ptr<const Catalogue>> catalogue();

    Sources sources_;
    Clock clock_;
    std::optional<CacheEntry> cache_;
    // Bumped by every invalidation; a fill stores its list only if none happened meanwhile.
    std::uint64_t generation_ = 0;
    // What the sources' change listeners hold on to: gone with the dispatcher.
    std::shared_ptr<MultiProvider*> self_ = std::make_shared<MultiProvider*>(this);
};

}  // namespace vorel::daemon::providers
