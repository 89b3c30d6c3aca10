/*
 * An AppImage source that holds only its folder paths. Every list and search is empty, and info
 * lookups find nothing. Each operation answers package_not_found for the id, the scan does nothing
 * and the watcher handle is empty.
 */
#include "vorel-daemon/providers/appimage.h"

#include "vorel-daemon/providers/home_dir.h"

namespace vorel::daemon::providers {

// home_dir_ is declared first, so it is set before the three paths built from it.
AppImageProvider::AppImageProvider()
    : home_dir_(home_dir_or_root()),
      appimages_dir_(home_dir_ / ".appimages"),
      applications_dir_(home_dir_ / ".local/share/applications"),
      data_dir_(home_dir_ / ".local/share/vorel/appimages") {}

QCoro::Task<Result<std::vector<Package>>> AppImageProvider::search(std::string) {
    co_return std::vector<Package>{};
}
QCoro::Task<Result<std::vector<Package>>> AppImageProvider::list_installed() {
    co_return std::vector<Package>{};
}
QCoro::Task<Result<std::vector<Package>>> AppImageProvider::list_updates() {
    co_return std::vector<Package>{};
}
// Refused with the same error a caller gets for an unknown id.
QCoro::Task<Result<void>> AppImageProvider::install(std::string id) {
    co_return VorelError::package_not_found(id);
}
QCoro::Task<Result<void>> AppImageProvider::remove(std::string id) {
    co_return VorelError::package_not_found(id);
}
QCoro::Task<Result<void>> AppImageProvider::update(std::string id) {
    co_return VorelError::package_not_found(id);
}
QCoro::Task<Result<void>> AppImageProvider::run(std::string id) {
    co_return VorelError::package_not_found(id);
}
QCoro::Task<Result<std::vector<Package>>> AppImageProvider::search_category(std::string) {
    co_return std::vector<Package>{};
}
QCoro::Task<Result<std::optional<Package>>> AppImageProvider::get_app_info(std::string) {
    co_return std::optional<Package>{};
}
QCoro::Task<Result<std::vector<Package>>> AppImageProvider::fetch_all() {
    co_return std::vector<Package>{};
}

QCoro::Task<> AppImageProvider::scan_and_sync() {
    co_return;
}

Expected<AppImageProvider::WatcherHandle, std::string> AppImageProvider::start_watcher(
    std::shared_ptr<AppImageProvider>) {
    // An empty handle: holding or dropping it starts or stops nothing.
    return WatcherHandle{};
}

}  // namespace vorel::daemon::providers
