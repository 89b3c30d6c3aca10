#include "vorel-daemon/providers/distrobox.h"

#include "vorel-daemon/providers/home_dir.h"

namespace vorel::daemon::providers {

DistroboxProvider::DistroboxProvider()
    : home_dir_(home_dir_or_root()), packages_dir_(home_dir_ / ".local/share/vorel" / "packages") {}

QCoro::Task<Result<std::vector<Package>>> DistroboxProvider::search(std::string) {
    co_return std::vector<Package>{};
}
QCoro::Task<Result<std::vector<Package>>> DistroboxProvider::list_installed() {
    co_return std::vector<Package>{};
}
QCoro::Task<Result<std::vector<Package>>> DistroboxProvider::list_updates() {
    co_return std::vector<Package>{};
}
QCoro::Task<Result<void>> DistroboxProvider::install(std::string id) {
    co_return VorelError::package_not_found(id);
}
QCoro::Task<Result<void>> DistroboxProvider::remove(std::string id) {
    co_return VorelError::package_not_found(id);
}
QCoro::Task<Result<void>> DistroboxProvider::update(std::string) {
    co_return VorelError::provider_error("Updates are managed through distrobox directly");
}
QCoro::Task<Result<void>> DistroboxProvider::run(std::string) {
    co_return VorelError::provider_error(
        "Running distrobox applications is not supported. Use distrobox-enter directly.");
}
QCoro::Task<Result<std::vector<Package>>> DistroboxProvider::search_category(std::string) {
    co_return std::vector<Package>{};
}
QCoro::Task<Result<std::optional<Package>>> DistroboxProvider::get_app_info(std::string) {
    co_return std::optional<Package>{};
}
QCoro::Task<Result<std::vector<Package>>> DistroboxProvider::fetch_all() {
    co_return std::vector<Package>{};
}

}  // namespace vorel::daemon::providers
