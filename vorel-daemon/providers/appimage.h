#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "vorel-daemon/providers/provider.h"

namespace vorel::daemon::providers {

// The AppImage source: AppImages kept in ~/.appimages. Until folder scanning and desktop
// integration exist it knows no AppImage: its lists are empty and it refuses every operation.
class AppImageProvider : public PackageSource {
public:
    // Keeps the folder's watch alive while held; an empty handle watches nothing.
    using WatcherHandle = std::shared_ptr<void>;

    AppImageProvider();

    QCoro::Task<Result<std::vector<Package>>> search(std::string query) override;
    QCoro::Task<Result<std::vector<Package>>> list_installed() override;
    QCoro::Task<Result<std::vector<Package>>> list_updates() override;
    QCoro::Task<Result<void>> install(std::string id) override;
    QCoro::Task<Result<void>> remove(std::string id) override;
    QCoro::Task<Result<void>> update(std::string id) override;
    QCoro::Task<Result<void>> run(std::string id) override;
    QCoro::Task<Result<std::vector<Package>>> search_category(std::string category) override;
    QCoro::Task<Result<std::optional<Package>>> get_app_info(std::string id) override;
    QCoro::Task<Result<std::vector<Package>>> fetch_all() override;

    // Brings the records in line with the AppImage folder; never fails.
    QCoro::Task<> scan_and_sync();
    // Starts watching the AppImage folder; the error carries a message.
    static Expected<WatcherHandle, std::string> start_watcher(
        std::shared_ptr<AppImageProvider> provider);

    const std::filesystem::path& appimages_dir() const { return appimages_dir_; }
    const std::filesystem::path& applications_dir() const { return applications_dir_; }
    const std::filesystem::path& data_dir() const { return data_dir_; }
    const std::filesystem::path& home_dir() const { return home_dir_; }

private:
    std::filesystem::path home_dir_;
    std::filesystem::path appimages_dir_;
    std::filesystem::path applications_dir_;
    std::filesystem::path data_dir_;
};

}  // namespace vorel::daemon::providers
