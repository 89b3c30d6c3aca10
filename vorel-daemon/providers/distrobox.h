#pragma once

#include <filesystem>

#include "vorel-daemon/providers/provider.h"

namespace vorel::daemon::providers {

// The Distrobox source: native package files installed into per-family containers. Until the
// containers are driven it records no package; updates and launching are refused for good.
class DistroboxProvider : public PackageSource {
public:
    DistroboxProvider();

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

    const std::filesystem::path& home_dir() const { return home_dir_; }
    const std::filesystem::path& packages_dir() const { return packages_dir_; }

private:
    std::filesystem::path home_dir_;
    std::filesystem::path packages_dir_;
};

}  // namespace vorel::daemon::providers
