/*
 * Path layout, stem checks, per-stem locking and record reading for the AppImage source. Every
 * location comes from the four folders set in the constructor. Blocking reads of the data folder
 * run through pool_run and are awaited. The listing and info methods all go through
 * read_installed, so the `.info` records alone decide what counts as installed.
 */
#include "vorel-daemon/providers/appimage/appimage.h"

#include <QCoroFuture>
#include <climits>

#include "vorel-daemon/providers/appimage/names.h"
#include "vorel-daemon/providers/appimage/record.h"
#include "vorel-daemon/support/home_dir.h"
#include "vorel-daemon/support/pool_run.h"

namespace vorel::daemon::providers {

namespace fs = std::filesystem;

// Assigned in the body: home_dir_ is declared after the paths made from it, so an initializer list
// would read it unset.
AppImageProvider::AppImageProvider() : locks_(std::make_shared<StemLocks>()) {
    home_dir_ = home_dir_or_root();
    appimages_dir_ = home_dir_ / ".appimages";
    applications_dir_ = home_dir_ / ".local/share/applications";
    data_dir_ = home_dir_ / ".local/share/vorel/appimages";
}

std::optional<std::string> AppImageProvider::stem_from_path(const fs::path& path) {
    return appimage::stem_from_path(path);
}

std::optional<VorelError> AppImageProvider::stem_refusal(const std::string& stem,
                                                         std::string_view shown) const {
    const std::string named = appimage::single_line(shown);
    if (stem.empty() || !appimage::is_single_component(stem) ||
        appimage::has_control_characters(stem))
        return VorelError::provider_error("Not an AppImage path: " + named);
    // A replacing write (AtomicFile) makes ".<name>.<UUID>" beside the file first.
    constexpr std::size_t kTemporaryRoom = 1 + 1 + 36;
    // Icons keep their own extension, which the icon search limits to three letters.
    const fs::path written[] = {default_appimage_path(stem), info_file(stem),
                                desktop_entry_file(stem), icon_file(stem),
                                hicolor_icon_path(stem, "png")};
    // With NAME_MAX 255, the desktop entry "vorel-appimage-" + stem + ".desktop" is the longest
    // name, at stem + 23 bytes. Adding 38 bytes of temporary room, a 194-byte stem passes and a
    // 195-byte one is refused.
    for (const auto& path : written) {
        if (path.filename().native().size() + kTemporaryRoom > NAME_MAX)
            return VorelError::provider_error("AppImage file name too long: " + named);
    }
    return std::nullopt;
}

fs::path AppImageProvider::info_file(const std::string& stem) const {
    return data_dir_ / (stem + ".info");
}

fs::path AppImageProvider::icon_file(const std::string& stem) const {
    return icons_dir() / (stem + ".png");
}

fs::path AppImageProvider::hicolor_dir() const {
    return home_dir_ / ".local/share/icons/hicolor";
}

fs::path AppImageProvider::hicolor_icon_path(const std::string& stem,
                                             const std::string& ext) const {
    // Vector formats go under scalable and any other under 256x256: ("x", "png") gives
    // hicolor/256x256/apps/vorel-appimage-x.png.
    const char* size = ext == "svg" || ext == "svgz" ? "scalable" : "256x256";
    return hicolor_dir() / size / "apps" / ("vorel-appimage-" + stem + "." + ext);
}

fs::path AppImageProvider::desktop_entry_file(const std::string& stem) const {
    return applications_dir_ / ("vorel-appimage-" + stem + ".desktop");
}

fs::path AppImageProvider::default_appimage_path(const std::string& stem) const {
    return appimages_dir_ / (stem + ".AppImage");
}

fs::path AppImageProvider::update_work_dir() const {
    // Parent of the data folder, so ~/.local/share/vorel/appimage-updates, beside the records
    // rather than inside them.
    return data_dir_.parent_path() / "appimage-updates";
}

QCoro::Task<StemLocks::Guard> AppImageProvider::lock_stem(std::string stem) {
    // Copied into the frame so the lock table stays alive through the whole wait, even if the
    // provider goes.
    auto locks = locks_;
    co_return co_await locks->lock(std::move(stem));
}

QCoro::Task<Result<std::vector<Package>>> AppImageProvider::read_installed() {
    const fs::path dir = data_dir_;
    // Only the folder path is captured, so the pool job touches no member of the provider.
    auto job = [dir] { return appimage::list_records(dir); };
    auto future = pool_run(std::move(job));
    std::vector<Package> packages = co_await future;
    co_return packages;
}

QCoro::Task<fs::path> AppImageProvider::resolve_appimage_path(std::string stem) const {
    const fs::path record = info_file(stem);
    const fs::path fallback = default_appimage_path(stem);
    // Both paths are computed on the caller's thread; the job asks the record for a path and uses
    // the default when none comes back.
    auto job = [record, fallback] {
        return appimage::recorded_path_now(record).value_or(fallback);
    };
    auto future = pool_run(std::move(job));
    fs::path resolved = co_await future;
    co_return resolved;
}

QCoro::Task<Result<std::vector<Package>>> AppImageProvider::search(std::string) {
    co_return std::vector<Package>{};
}

QCoro::Task<Result<std::vector<Package>>> AppImageProvider::list_installed() {
    co_return co_await read_installed();
}

QCoro::Task<Result<std::vector<Package>>> AppImageProvider::fetch_all() {
    co_return co_await read_installed();
}

QCoro::Task<Result<std::optional<Package>>> AppImageProvider::get_app_info(std::string id) {
    auto listed = co_await read_installed();
    // A failed listing counts as no match: the answer is an empty optional, not an error.
    if (listed.ok()) {
        // The first package with an equal id wins.
        for (auto& package : listed.value()) {
            if (package.id == id)
                co_return std::optional<Package>(std::move(package));
        }
    }
    co_return std::optional<Package>{};
}

QCoro::Task<Result<std::vector<Package>>> AppImageProvider::search_category(std::string) {
    co_return std::vector<Package>{};
}

}  // namespace vorel::daemon::providers
