#include "vorel-daemon/providers/flatpak_placeholder.h"

namespace vorel::daemon::providers {

namespace {
VorelError unavailable(const std::string& id) {
    return VorelError::package_not_found(id);
}
}  // namespace

QCoro::Task<Result<std::vector<Package>>> FlatpakPlaceholder::search(std::string) {
    co_return std::vector<Package>{};
}
QCoro::Task<Result<std::vector<Package>>> FlatpakPlaceholder::list_installed() {
    co_return std::vector<Package>{};
}
QCoro::Task<Result<std::vector<Package>>> FlatpakPlaceholder::list_updates() {
    co_return std::vector<Package>{};
}
QCoro::Task<Result<void>> FlatpakPlaceholder::install(std::string id) {
    co_return unavailable(id);
}
QCoro::Task<Result<void>> FlatpakPlaceholder::remove(std::string id) {
    co_return unavailable(id);
}
QCoro::Task<Result<void>> FlatpakPlaceholder::update(std::string id) {
    co_return unavailable(id);
}
QCoro::Task<Result<void>> FlatpakPlaceholder::run(std::string id) {
    co_return unavailable(id);
}
QCoro::Task<Result<std::vector<Package>>> FlatpakPlaceholder::search_category(std::string) {
    co_return std::vector<Package>{};
}
QCoro::Task<Result<std::optional<Package>>> FlatpakPlaceholder::get_app_info(std::string) {
    co_return std::optional<Package>{};
}
QCoro::Task<Result<std::vector<Package>>> FlatpakPlaceholder::fetch_all() {
    co_return std::vector<Package>{};
}
QCoro::Task<Result<void>> FlatpakPlaceholder::install_with_progress(std::string id,
                                                                    ProgressSender) {
    co_return unavailable(id);
}
QCoro::Task<Result<void>> FlatpakPlaceholder::update_with_progress(std::string id, ProgressSender) {
    co_return unavailable(id);
}
QCoro::Task<Result<void>> FlatpakPlaceholder::install_flatpakref_with_progress(std::string url,
                                                                               ProgressSender) {
    co_return unavailable(url);
}

}  // namespace vorel::daemon::providers
