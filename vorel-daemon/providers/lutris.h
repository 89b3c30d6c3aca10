#pragma once

#include "vorel-daemon/providers/provider.h"

namespace vorel::daemon::providers {

// The Lutris source: curated games installed through the Lutris client. Until the catalogue and
// the client's database are read it offers no game.
class LutrisProvider : public PackageSource {
public:
    LutrisProvider() = default;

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
};

}  // namespace vorel::daemon::providers
