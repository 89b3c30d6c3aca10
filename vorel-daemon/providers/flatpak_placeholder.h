#pragma once

#include "vorel-daemon/providers/flatpak_source.h"

namespace vorel::daemon::providers {

// Stands in for the Flatpak source until the libflatpak one is wired in: no packages, and every
// operation on a package is refused.
class FlatpakPlaceholder : public FlatpakSource {
public:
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
    QCoro::Task<Result<void>> install_with_progress(std::string id,
                                                    ProgressSender progress) override;
    QCoro::Task<Result<void>> update_with_progress(std::string id,
                                                   ProgressSender progress) override;
    QCoro::Task<Result<void>> install_flatpakref_with_progress(std::string url,
                                                               ProgressSender progress) override;
};

}  // namespace vorel::daemon::providers
