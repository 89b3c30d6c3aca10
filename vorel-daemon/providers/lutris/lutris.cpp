#include "vorel-daemon/providers/lutris/lutris.h"

#include <QCoroFuture>

#include "libvorel/control_text.h"
#include "libvorel/utf8_lossy.h"
#include "vorel-daemon/logging.h"
#include "vorel-daemon/providers/lutris/client.h"
#include "vorel-daemon/providers/lutris/database.h"
#include "vorel-daemon/providers/lutris/game_folder.h"
#include "vorel-daemon/providers/lutris/package.h"
#include "vorel-daemon/support/home_dir.h"
#include "vorel-daemon/support/pool_run.h"

namespace vorel::daemon::providers {

namespace {

constexpr std::string_view kPrefix = "lutris:";

auto log() {
    return logger("vorel_daemon::providers::lutris");
}

VorelError invalid_id(const std::string& id) {
    return VorelError::provider_error("Invalid lutris package id: " + id);
}

std::string lossy(const QByteArray& bytes) {
    return utf8_lossy(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

}  // namespace

LutrisProvider::LutrisProvider() : LutrisProvider(lutris::LutrisCatalog::Options{}) {}

LutrisProvider::LutrisProvider(lutris::LutrisCatalog::Options options)
    : catalog_(std::make_shared<lutris::LutrisCatalog>(std::move(options))) {}

QCoro::Task<Result<std::vector<lutris::CatalogEntry>>> LutrisProvider::fetch_catalog() {
    co_return co_await catalog_->fetch_catalog();
}

QCoro::Task<std::set<std::string>> LutrisProvider::installed_slugs() {
    // Looked for on the pool as well: every listing asks, and the home folder may be slow.
    auto job = [home = home_dir_or_root()] {
        auto db = lutris::find_lutris_db(home);
        if (!db) {
            log()->warn("Lutris database not found");
            return std::set<std::string>{};
        }
        return lutris::read_installed_slugs(*db);
    };
    auto read = pool_run(std::move(job));
    co_return co_await read;
}

QCoro::Task<Result<std::vector<Package>>> LutrisProvider::fetch_all() {
    auto catalog = co_await catalog_->fetch_catalog();
    if (!catalog.ok())
        co_return std::move(catalog).error();
    const std::set<std::string> installed = co_await installed_slugs();
    std::vector<Package> packages;
    packages.reserve(catalog.value().size());
    for (const auto& entry : catalog.value())
        packages.push_back(lutris::game_to_package(entry.installer_slug, entry.game,
                                                   entry.screenshots,
                                                   installed.contains(entry.installer_slug)));
    co_return packages;
}

QCoro::Task<Result<std::optional<Package>>> LutrisProvider::get_app_info(std::string id) {
    if (!id.starts_with(kPrefix))
        co_return invalid_id(id);
    const std::string slug = id.substr(kPrefix.size());
    auto catalog = co_await catalog_->fetch_catalog();
    if (!catalog.ok())
        co_return std::move(catalog).error();
    for (const auto& entry : catalog.value()) {
        if (entry.installer_slug != slug)
            continue;
        const std::set<std::string> installed = co_await installed_slugs();
        co_return std::optional<Package>(lutris::game_to_package(
            entry.installer_slug, entry.game, entry.screenshots, installed.contains(slug)));
    }
    co_return std::optional<Package>{};
}

QCoro::Task<Result<std::vector<Package>>> LutrisProvider::list_installed() {
    auto all = co_await fetch_all();
    if (!all.ok())
        co_return std::move(all).error();
    std::vector<Package> installed;
    for (auto& package : all.value())
        if (package.installed)
            installed.push_back(std::move(package));
    co_return installed;
}

QCoro::Task<Result<void>> LutrisProvider::install(std::string id) {
    CancelHandle never;
    co_return co_await install_with_progress(std::move(id), ProgressSender{}, std::move(never));
}

QCoro::Task<Result<void>> LutrisProvider::install_with_progress(std::string id, ProgressSender,
                                                                CancelHandle cancel) {
    if (!id.starts_with(kPrefix))
        co_return invalid_id(id);
    auto client = co_await lutris::ensure_lutris_installed(cancel);
    if (!client.ok())
        co_return client;
    // Cancelled while the client was looked for or installed: the game's install is not begun.
    // Once begun it belongs to the client, which is left to run.
    if (cancel.is_cancelled()) {
        log()->info("Install of {} cancelled before the Lutris client was started",
                    single_line(id.substr(kPrefix.size())));
        co_return VorelError::cancelled();
    }
    log()->info("Installing Lutris game: {}", single_line(id.substr(kPrefix.size())));
    std::vector<std::string> args{id};
    auto finished = co_await lutris::lutris_cmd(std::move(args));
    if (!finished.ok())
        co_return std::move(finished).error();
    if (!finished.value().success())
        log()->warn("lutris install exited non-zero: {}", lossy(finished.value().standard_error));
    log()->info(
        "Game installation initiated via Lutris. State will be updated in Lutris database.");
    co_return Result<void>{};
}

QCoro::Task<Result<void>> LutrisProvider::run(std::string id) {
    if (!id.starts_with(kPrefix))
        co_return invalid_id(id);
    const std::string slug = id.substr(kPrefix.size());
    const std::set<std::string> installed = co_await installed_slugs();
    if (!installed.contains(slug))
        co_return VorelError::package_not_found(id + " is not installed");
    log()->info("Running Lutris game: {}", single_line(slug));
    std::vector<std::string> args{id};
    auto finished = co_await lutris::lutris_cmd(std::move(args));
    if (!finished.ok())
        co_return std::move(finished).error();
    const std::string errors = lossy(finished.value().standard_error);
    if (!finished.value().success() && !errors.empty())
        log()->warn("lutris run exited non-zero: {}", errors);
    co_return Result<void>{};
}

QCoro::Task<Result<void>> LutrisProvider::remove(std::string id) {
    if (!id.starts_with(kPrefix))
        co_return invalid_id(id);
    const std::string slug = id.substr(kPrefix.size());
    log()->info("Removing Lutris game: {}", single_line(slug));
    const std::filesystem::path home = home_dir_or_root();
    auto db = lutris::find_lutris_db(home);
    if (!db)
        co_return VorelError::provider_error("Lutris database not found");

    auto query_job = [path = *db, slug] { return lutris::read_game_directory(path, slug); };
    auto query = pool_run(std::move(query_job));
    auto directory = co_await query;
    if (!directory.ok())
        co_return std::move(directory).error();
    const std::optional<std::string>& folder = directory.value();
    if (folder && !folder->empty()) {
        // Checked and deleted on the pool: the check resolves the path where it really leads and
        // a game folder can hold many thousands of files, so the daemon keeps answering meanwhile.
        auto delete_job = [slug, text = *folder, home]() -> std::optional<std::string> {
            const auto refusal = [&](std::string_view reason) {
                // a link's target or another row may hold anything
                return "Refusing to remove game directory " + single_line(text) + ": " +
                       single_line(reason);
            };
            lutris::GameFolderPlaces places = lutris::GameFolderPlaces::from_environment(home);
            // Every client's database counts: a game recorded by the other client still has its
            // files on the disk. One that cannot be read may hide such a game.
            for (const std::filesystem::path& each : lutris::find_lutris_dbs(home)) {
                auto others = lutris::read_other_installed_games(each, slug, text);
                if (!others.ok())
                    return refusal("the other installed games cannot be read from " +
                                   each.native() + ": " + others.error());
                for (lutris::InstalledGame& game : others.value())
                    places.other_games.push_back(std::move(game));
            }
            auto checked = lutris::check_game_folder(text, places);
            if (const auto* refused = std::get_if<lutris::GameFolderRefusal>(&checked))
                return refusal(refused->reason);
            auto* game = std::get_if<lutris::CheckedGameFolder>(&checked);
            if (!game)
                return std::nullopt;  // already gone: only the rows are left to delete
            log()->info("Removing game files: {}", text);
            if (auto error = game->remove())
                return "Failed to remove game directory " + text + ": " + *error;
            return std::nullopt;
        };
        auto deletion = pool_run(std::move(delete_job));
        const std::optional<std::string> refused = co_await deletion;
        if (refused)
            co_return VorelError::provider_error(*refused);
    }

    auto rows_job = [path = *db, slug, folder = folder.value_or(std::string())] {
        return lutris::delete_game_rows(path, slug, folder);
    };
    auto rows = pool_run(std::move(rows_job));
    auto deleted = co_await rows;
    if (!deleted.ok())
        co_return deleted;
    log()->info("Game removed from Lutris database.");
    co_return Result<void>{};
}

QCoro::Task<Result<std::vector<Package>>> LutrisProvider::search(std::string) {
    co_return std::vector<Package>{};
}
QCoro::Task<Result<std::vector<Package>>> LutrisProvider::search_category(std::string) {
    co_return std::vector<Package>{};
}
QCoro::Task<Result<std::vector<Package>>> LutrisProvider::list_updates() {
    co_return std::vector<Package>{};
}
QCoro::Task<Result<void>> LutrisProvider::update(std::string) {
    co_return VorelError::provider_error("Lutris games are updated by the Lutris client");
}

QCoro::Task<Result<void>> LutrisProvider::update_with_progress(std::string id, ProgressSender,
                                                               CancelHandle) {
    co_return co_await update(std::move(id));
}

}  // namespace vorel::daemon::providers
