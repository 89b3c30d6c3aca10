#include "vorel-daemon/providers/lutris.h"

namespace vorel::daemon::providers {

namespace {
constexpr std::string_view kPrefix = "lutris:";

VorelError invalid_id(const std::string& id) {
    return VorelError::provider_error("Invalid lutris package id: " + id);
}
}  // namespace

QCoro::Task<Result<std::vector<Package>>> LutrisProvider::search(std::string) {
    co_return std::vector<Package>{};
}
QCoro::Task<Result<std::vector<Package>>> LutrisProvider::list_installed() {
    co_return std::vector<Package>{};
}
QCoro::Task<Result<std::vector<Package>>> LutrisProvider::list_updates() {
    co_return std::vector<Package>{};
}
QCoro::Task<Result<void>> LutrisProvider::install(std::string id) {
    co_return VorelError::package_not_found(id);
}
QCoro::Task<Result<void>> LutrisProvider::remove(std::string) {
    co_return VorelError::provider_error("Lutris database not found");
}
QCoro::Task<Result<void>> LutrisProvider::update(std::string id) {
    co_return VorelError::package_not_found(id);
}
QCoro::Task<Result<void>> LutrisProvider::run(std::string id) {
    if (!id.starts_with(kPrefix))
        co_return invalid_id(id);
    // No game is listed as installed yet.
    co_return VorelError::provider_error(id.substr(kPrefix.size()) + " is not installed");
}
QCoro::Task<Result<std::vector<Package>>> LutrisProvider::search_category(std::string) {
    co_return std::vector<Package>{};
}
QCoro::Task<Result<std::optional<Package>>> LutrisProvider::get_app_info(std::string id) {
    if (!id.starts_with(kPrefix))
        co_return invalid_id(id);
    co_return std::optional<Package>{};
}
QCoro::Task<Result<std::vector<Package>>> LutrisProvider::fetch_all() {
    co_return std::vector<Package>{};
}

}  // namespace vorel::daemon::providers
