#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "vorel-daemon/providers/lutris/catalog.h"
#include "vorel-daemon/providers/provider.h"

namespace vorel::daemon::providers {

// The Lutris source: a curated list of games described by the Lutris web service, installed and
// launched through the Lutris client, whose own database (pga.db) says which games are
// installed. A removal deletes the game's folder and its database rows itself.
class LutrisProvider : public PackageSource {
public:
    // Service addresses from VOREL_LUTRIS_LIST_URL and VOREL_LUTRIS_URL, the real clock.
    LutrisProvider();
    explicit LutrisProvider(lutris::LutrisCatalog::Options options);

    // Every catalogue game as a package, installed as the client's database says.
    QCoro::Task<Result<std::vector<Package>>> fetch_all() override;
    QCoro::Task<Result<std::optional<Package>>> get_app_info(std::string id) override;
    QCoro::Task<Result<std::vector<Package>>> list_installed() override;
    // Installs the client from Flathub when it is missing, then hands "lutris:<slug>" to it.
    QCoro::Task<Result<void>> install(std::string id) override;
    // As install(), giving up at its next step once `cancel` is cancelled; no percentages.
    QCoro::Task<Result<void>> install_with_progress(std::string id, ProgressSender progress,
                                                    CancelHandle cancel) override;
    // Starts an installed game through the client and finishes when the client exits.
    QCoro::Task<Result<void>> run(std::string id) override;
    // Deletes the game's folder (only its own: see game_folder.h) and its rows; the row of
    // another installation of the same game, whose files are still there, stays.
    QCoro::Task<Result<void>> remove(std::string id) override;

    // Never asked by the dispatcher: searches run on its cache, game updates are the client's.
    QCoro::Task<Result<std::vector<Package>>> search(std::string query) override;
    QCoro::Task<Result<std::vector<Package>>> search_category(std::string category) override;
    QCoro::Task<Result<std::vector<Package>>> list_updates() override;
    QCoro::Task<Result<void>> update(std::string id) override;
    QCoro::Task<Result<void>> update_with_progress(std::string id, ProgressSender progress,
                                                   CancelHandle cancel) override;

    // The catalogue, kept for one hour.
    QCoro::Task<Result<std::vector<lutris::CatalogEntry>>> fetch_catalog();
    // The installer slugs the client's database marks installed; empty when it cannot be read.
    QCoro::Task<std::set<std::string>> installed_slugs();

private:
    std::shared_ptr<lutris::LutrisCatalog> catalog_;
};

}  // namespace vorel::daemon::providers
