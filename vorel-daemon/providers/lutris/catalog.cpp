#include "vorel-daemon/providers/lutris/catalog.h"

#include <algorithm>

#include "libvorel/control_text.h"
#include "libvorel/utf8_lossy.h"
#include "vorel-daemon/async_event.h"
#include "vorel-daemon/logging.h"
#include "vorel-daemon/providers/lutris/screenshots.h"

namespace vorel::daemon::providers::lutris {

namespace {

auto log() {
    return logger("vorel_daemon::providers::lutris");
}

constexpr std::chrono::seconds kFreshFor{3600};

std::string_view as_view(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

}  // namespace

// One rebuild: the curated list, the next entry to fetch, and each entry's result in list order.
struct LutrisCatalog::Build {
    std::vector<WhitelistEntry> list;
    std::size_t next = 0;
    std::vector<std::optional<CatalogEntry>> results;
};

// A rebuild's outcome, for every caller that asked while it ran.
struct LutrisCatalog::Rebuild {
    AsyncEvent done;
    std::optional<Result<std::vector<CatalogEntry>>> outcome;
};

LutrisCatalog::LutrisCatalog(Options options) : options_(std::move(options)) {}

LutrisCatalog::~LutrisCatalog() = default;

QCoro::Task<Expected<HttpAnswer, std::string>> LutrisCatalog::get(QUrl url) {
    auto answer = co_await http_get(std::move(url), options_.limits);
    co_return answer;
}

QCoro::Task<Result<std::vector<WhitelistEntry>>> LutrisCatalog::fetch_whitelist() {
    QUrl address = options_.endpoints.whitelist_url();
    auto answer = co_await get(std::move(address));
    if (!answer.ok())
        co_return VorelError::provider_error("Whitelist fetch: " + answer.error());
    const std::string_view body = as_view(answer.value().body);
    if (!is_valid_utf8(body))
        co_return VorelError::provider_error(
            "Whitelist read: the curated list is not valid UTF-8 text");
    co_return parse_whitelist(body);
}

QCoro::Task<Result<LutrisGame>> LutrisCatalog::fetch_game(std::string game_slug) {
    QUrl address = options_.endpoints.game_url(game_slug);
    auto answer = co_await get(std::move(address));
    if (!answer.ok())
        co_return VorelError::provider_error("Game fetch " + game_slug + ": " + answer.error());
    const HttpAnswer& reply = answer.value();
    if (reply.status < 200 || reply.status > 299) {
        std::string status = std::to_string(reply.status);
        if (!reply.reason.isEmpty())
            status += " " + reply.reason.toStdString();
        co_return VorelError::provider_error("Games API " + status + " for " + game_slug);
    }
    auto game = read_lutris_game(as_view(reply.body));
    if (!game.ok())
        co_return VorelError::provider_error("Game parse " + game_slug + ": " + game.error());
    co_return std::move(game).value();
}

QCoro::Task<std::vector<std::string>> LutrisCatalog::scrape_screenshots(std::string game_slug) {
    QUrl address = options_.endpoints.page_url(game_slug);
    auto answer = co_await get(std::move(address));
    if (!answer.ok() || !is_valid_utf8(as_view(answer.value().body)))
        co_return std::vector<std::string>{};
    co_return screenshot_links(as_view(answer.value().body));
}

QCoro::Task<> LutrisCatalog::fetch_entries(std::shared_ptr<Build> build) {
    while (build->next < build->list.size()) {
        const std::size_t index = build->next++;
        const WhitelistEntry entry = build->list[index];
        std::string slug = entry.game_slug;
        auto game = co_await fetch_game(std::move(slug));
        if (!game.ok()) {
            // The slug comes from the curated list and the error may quote the service.
            log()->warn("Failed to fetch game info for {}: {}", single_line(entry.game_slug),
                        single_line(game.error().to_string()));
            continue;
        }
        slug = entry.game_slug;
        auto screenshots = co_await scrape_screenshots(std::move(slug));
        build->results[index] =
            CatalogEntry{entry.installer_slug, std::move(game).value(), std::move(screenshots)};
    }
}

QCoro::Task<Result<std::vector<CatalogEntry>>> LutrisCatalog::fetch_catalog() {
    if (cache_ && std::chrono::duration_cast<std::chrono::seconds>(options_.clock() -
                                                                   cache_->filled) < kFreshFor)
        co_return std::vector<CatalogEntry>(cache_->entries);

    if (rebuilding_) {
        const std::shared_ptr<Rebuild> rebuild = rebuilding_;
        co_await rebuild->done;
        // Copied by name: QCoro moves from whatever a co_return names.
        Result<std::vector<CatalogEntry>> shared = *rebuild->outcome;
        co_return shared;
    }
    const auto rebuild = std::make_shared<Rebuild>();
    rebuilding_ = rebuild;
    rebuild->outcome = co_await rebuild_catalog();
    rebuilding_.reset();
    rebuild->done.set();
    Result<std::vector<CatalogEntry>> own = *rebuild->outcome;
    co_return own;
}

QCoro::Task<Result<std::vector<CatalogEntry>>> LutrisCatalog::rebuild_catalog() {
    log()->info("Fetching Lutris catalog");
    auto list = co_await fetch_whitelist();
    if (!list.ok())
        co_return std::move(list).error();

    // A few games at a time; each keeps its place in the list whatever order they finish in.
    auto build = std::make_shared<Build>();
    build->list = std::move(list).value();
    build->results.resize(build->list.size());
    const std::size_t workers =
        std::min<std::size_t>(build->list.size(), std::max(1, options_.concurrent_games));
    std::vector<QCoro::Task<>> running;
    running.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i)
        running.push_back(fetch_entries(build));
    for (auto& worker : running)
        co_await std::move(worker);

    std::vector<CatalogEntry> entries;
    entries.reserve(build->results.size());
    for (auto& result : build->results)
        if (result)
            entries.push_back(std::move(*result));
    cache_ = Cached{options_.clock(), entries};
    co_return entries;
}

}  // namespace vorel::daemon::providers::lutris
