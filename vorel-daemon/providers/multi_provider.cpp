#include "vorel-daemon/providers/multi_provider.h"

#include <exception>

#include "libvorel/package_id.h"
#include "vorel-daemon/providers/flatpak/flatpak.h"
#include "vorel-daemon/support/lower_case.h"

namespace vorel::daemon::providers {

namespace {

constexpr std::chrono::seconds kCacheMaxAge{899};

// Appends a source's list when it succeeded; a failing source contributes nothing.
void append_ok(std::vector<Package>& out, Result<std::vector<Package>>&& part) {
    if (!part.ok())
        return;
    auto list = std::move(part).value();
    out.insert(out.end(), std::make_move_iterator(list.begin()),
               std::make_move_iterator(list.end()));
}

std::string exception_text(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "task failed with an unknown exception";
    }
}

// Awaits work of the Flatpak source; a task that died of an exception becomes an error of the
// given kind carrying the exception's text, instead of taking the daemon down with it.
template <class T>
QCoro::Task<Result<T>> guarded(QCoro::Task<Result<T>> task, VorelError (*make_error)(std::string)) {
    std::exception_ptr error;
    try {
        co_return co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    co_return make_error(exception_text(error));
}

}  // namespace

MultiProvider::MultiProvider(DistroboxProvider distrobox, LutrisProvider lutris,
                             AppImageProvider appimage)
    : MultiProvider(Sources{std::make_shared<FlatpakProvider>(),
                            std::make_shared<DistroboxProvider>(std::move(distrobox)),
                            std::make_shared<LutrisProvider>(std::move(lutris)),
                            std::make_shared<AppImageProvider>(std::move(appimage))}) {}

MultiProvider::MultiProvider(Sources sources, Clock clock)
    : sources_(std::move(sources)), clock_(std::move(clock)) {
    // A source may outlive the dispatcher (the folder watch holds the AppImage source): its
    // reports then reach nothing.
    const std::weak_ptr<MultiProvider*> self = self_;
    for (PackageSource* source : each_source()) {
        if (!source)
            continue;
        source->set_change_listener([self] {
            if (const auto alive = self.lock())
                (*alive)->invalidate_package_cache();
        });
    }
}

std::array<PackageSource*, 4> MultiProvider::each_source() const {
    return {sources_.flatpak.get(), sources_.distrobox.get(), sources_.lutris.get(),
            sources_.appimage.get()};
}

bool MultiProvider::is_flatpak_id(std::string_view id) {
    return read_package_id(id).flatpak_shaped;
}

Provider MultiProvider::route(std::string_view id) {
    return handling_provider(read_package_id(id));
}

PackageSource& MultiProvider::source_of(Provider provider) {
    switch (provider) {
        case Provider::AppImage:
            return *sources_.appimage;
        case Provider::Lutris:
            return *sources_.lutris;
        case Provider::Flatpak:
            return *sources_.flatpak;
        case Provider::Distrobox:
            break;
    }
    return *sources_.distrobox;
}

PackageSource& MultiProvider::routed_source(std::string_view id) {
    return source_of(route(id));
}

PackageSource::BackgroundWork MultiProvider::start_background_work(
    std::shared_ptr<spdlog::logger> startup_log) {
    auto work = std::make_shared<std::vector<PackageSource::BackgroundWork>>();
    for (PackageSource* source : each_source())
        work->push_back(source->start_background_work(startup_log));
    return work;
}

QCoro::Task<std::shared_ptr<const MultiProvider::Catalogue>> MultiProvider::fill() {
    const auto generation = generation_;
    // All four start before the first is awaited, so they run side by side.
    auto flatpak = guarded(sources_.flatpak->fetch_all(), &VorelError::provider_error);
    auto distrobox = sources_.distrobox->fetch_all();
    auto lutris = sources_.lutris->fetch_all();
    auto appimage = sources_.appimage->fetch_all();
    auto fetched = std::make_shared<Catalogue>();
    append_ok(fetched->packages, co_await std::move(flatpak));
    append_ok(fetched->packages, co_await std::move(distrobox));
    append_ok(fetched->packages, co_await std::move(lutris));
    append_ok(fetched->packages, co_await std::move(appimage));
    fetched->folded.reserve(fetched->packages.size() * 3);
    for (const auto& p : fetched->packages) {
        fetched->folded.push_back(lower_case(p.name));
        fetched->folded.push_back(lower_case(p.id));
        fetched->folded.push_back(lower_case(p.description));
    }
    std::shared_ptr<const Catalogue> result = std::move(fetched);
    // A fill that an invalidation overtook may hold a list from before the change that caused
    // it (a finished install not yet shown as installed): it answers its own caller only.
    if (generation == generation_)
        cache_ = CacheEntry{clock_(), result};
    co_return result;
}

QCoro::Task<std::shared_ptr<const MultiProvider::Catalogue>> MultiProvider::catalogue() {
    if (cache_ && std::chrono::duration_cast<std::chrono::seconds>(clock_() - cache_->stamp) <=
                      kCacheMaxAge) {
        co_return std::shared_ptr<const Catalogue>(cache_->catalogue);
    }
    co_return co_await fill();
}

QCoro::Task<std::vector<Package>> MultiProvider::fetch_and_store() {
    auto fetched = co_await fill();
    co_return std::vector<Package>(fetched->packages);
}

QCoro::Task<> MultiProvider::refresh_cache() {
    co_await fill();
}

QCoro::Task<std::vector<Package>> MultiProvider::all_packages() {
    auto current = co_await catalogue();
    co_return std::vector<Package>(current->packages);
}

void MultiProvider::invalidate_package_cache() {
    ++generation_;
    cache_.reset();
}

QCoro::Task<Result<std::vector<Package>>> MultiProvider::search(std::string query) {
    const std::string needle = lower_case(query);
    const auto current = co_await catalogue();
    const auto& packages = current->packages;
    const auto& folded = current->folded;
    std::vector<std::size_t> hits;
    for (std::size_t i = 0; i < packages.size(); ++i) {
        if (folded[3 * i].find(needle) != std::string::npos ||
            folded[3 * i + 1].find(needle) != std::string::npos ||
            folded[3 * i + 2].find(needle) != std::string::npos) {
            hits.push_back(i);
        }
    }
    std::vector<Package> found;
    found.reserve(hits.size());
    for (auto i : hits)
        found.push_back(packages[i]);
    co_return found;
}

QCoro::Task<Result<std::vector<Package>>> MultiProvider::list_installed() {
    auto distrobox = sources_.distrobox->list_installed();
    auto flatpak = guarded(sources_.flatpak->list_installed(), &VorelError::provider_error);
    auto lutris = sources_.lutris->list_installed();
    auto appimage = sources_.appimage->list_installed();
    std::vector<Package> all;
    append_ok(all, co_await std::move(distrobox));
    append_ok(all, co_await std::move(flatpak));
    append_ok(all, co_await std::move(lutris));
    append_ok(all, co_await std::move(appimage));
    co_return all;
}

QCoro::Task<Result<std::vector<Package>>> MultiProvider::list_updates() {
    auto distrobox = sources_.distrobox->list_updates();
    auto flatpak = guarded(sources_.flatpak->list_updates(), &VorelError::provider_error);
    auto appimage = sources_.appimage->list_updates();
    std::vector<Package> all;
    append_ok(all, co_await std::move(distrobox));
    append_ok(all, co_await std::move(flatpak));
    append_ok(all, co_await std::move(appimage));
    co_return all;
}

QCoro::Task<Result<void>> MultiProvider::remove(std::string id, std::function<void()> started,
                                                CancelHandle cancel) {
    if (route(id) == Provider::Flatpak)
        co_return co_await guarded(
            sources_.flatpak->remove_in_turn(std::move(id), std::move(started), std::move(cancel)),
            &VorelError::transaction_failed);
    co_return co_await routed_source(id).remove_in_turn(id, std::move(started), std::move(cancel));
}

QCoro::Task<Result<void>> MultiProvider::run(std::string id) {
    if (route(id) == Provider::Flatpak)
        co_return co_await guarded(sources_.flatpak->run(std::move(id)),
                                   &VorelError::transaction_failed);
    co_return co_await routed_source(id).run(id);
}

QCoro::Task<Result<std::vector<Package>>> MultiProvider::search_category(std::string category) {
    co_return co_await guarded(sources_.flatpak->search_category(std::move(category)),
                               &VorelError::provider_error);
}

QCoro::Task<Result<std::optional<Package>>> MultiProvider::get_app_info(std::string id) {
    if (route(id) == Provider::Flatpak)
        co_return co_await guarded(sources_.flatpak->get_app_info(std::move(id)),
                                   &VorelError::provider_error);
    co_return co_await routed_source(id).get_app_info(id);
}

QCoro::Task<Result<void>> MultiProvider::install_with_progress(std::string id,
                                                               ProgressSender progress,
                                                               CancelHandle cancel) {
    const Provider source = route(id);
    if (source == Provider::AppImage) {
        // The AppImage source reports no percentages of its own: its start and end stand in.
        progress.send(10);
        auto result = co_await sources_.appimage->install_with_progress(std::move(id), progress,
                                                                        std::move(cancel));
        progress.send(100);
        co_return result;
    }
    if (source == Provider::Flatpak)
        co_return co_await guarded(sources_.flatpak->install_with_progress(
                                       std::move(id), std::move(progress), std::move(cancel)),
                                   &VorelError::transaction_failed);
    co_return co_await source_of(source).install_with_progress(std::move(id), std::move(progress),
                                                               std::move(cancel));
}

QCoro::Task<Result<void>> MultiProvider::update_with_progress(std::string id,
                                                              ProgressSender progress,
                                                              CancelHandle cancel) {
    // No Lutris branch: game updates are the Lutris client's business, so "lutris:" ids get the
    // Distrobox source's refusal like every other id.
    const Provider source = updating_provider(read_package_id(id));
    if (source == Provider::AppImage) {
        progress.send(10);
        auto result = co_await sources_.appimage->update_with_progress(std::move(id), progress,
                                                                       std::move(cancel));
        progress.send(100);
        co_return result;
    }
    if (source == Provider::Flatpak)
        co_return co_await guarded(sources_.flatpak->update_with_progress(
                                       std::move(id), std::move(progress), std::move(cancel)),
                                   &VorelError::transaction_failed);
    co_return co_await source_of(source).update_with_progress(std::move(id), std::move(progress),
                                                              std::move(cancel));
}

QCoro::Task<Result<void>> MultiProvider::install_flatpakref_with_progress(std::string url,
                                                                          ProgressSender progress,
                                                                          CancelHandle cancel) {
    co_return co_await guarded(sources_.flatpak->install_flatpakref_with_progress(
                                   std::move(url), std::move(progress), std::move(cancel)),
                               &VorelError::transaction_failed);
}

}  // namespace vorel::daemon::providers
