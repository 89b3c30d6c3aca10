#include "vorel-daemon/providers/lutris/catalog.h"

#include <algorithm>
#include <map>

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

// One pass over the catalogue: every game of the list, or the unsettled ones of a fresh
// catalogue; each keeps its place in the list whatever order the answers come in.
struct LutrisCatalog::Build {
    std::vector<Slot> games;
    std::vector<std::size_t> pending;  // indices into games, in list order
    std::size_t next = 0;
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

std::vector<CatalogEntry> LutrisCatalog::entries_of(const std::vector<Slot>& games) {
    std::vector<CatalogEntry> entries;
    entries.reserve(games.size());
    for (const auto& slot : games)
        if (slot.entry)
            entries.push_back(*slot.entry);
    return entries;
}

QCoro::Task<Result<std::vector<WhitelistEntry>>> LutrisCatalog::fetch_whitelist() {
    QUrl address = options_.endpoints.whitelist_url();
    auto answer = co_await get(std::move(address));
    if (!answer.ok())
        co_return VorelError::provider_error("Whitelist fetch: " + answer.error());
    const HttpAnswer& reply = answer.value();
    // An error page is the server's trouble, not the list: read as one, every line of its HTML
    // would be asked for as a game, and the games would vanish with the catalogue it left.
    if (!reply.succeeded())
        co_return VorelError::provider_error("Whitelist fetch: the server answered " +
                                             reply.status_text());
    const std::string_view body = as_view(reply.body);
    if (!is_valid_utf8(body))
        co_return VorelError::provider_error(
            "Whitelist read: the curated list is not valid UTF-8 text");
    if (is_web_page(as_view(reply.content_type), body))
        co_return VorelError::provider_error(
            "Whitelist read: the server sent a web page instead of the curated list");
    co_return parse_whitelist(body);
}

QCoro::Task<Result<LutrisGame>> LutrisCatalog::fetch_game(std::string game_slug) {
    QUrl address = options_.endpoints.game_url(game_slug);
    auto answer = co_await get(std::move(address));
    if (!answer.ok())
        co_return VorelError::provider_error("Game fetch " + game_slug + ": " + answer.error());
    const HttpAnswer& reply = answer.value();
    if (!reply.succeeded())
        co_return VorelError::provider_error("Games API " + reply.status_text() + " for " +
                                             game_slug);
    auto game = read_lutris_game(as_view(reply.body));
    if (!game.ok())
        co_return VorelError::provider_error("Game parse " + game_slug + ": " + game.error());
    co_return std::move(game).value();
}

QCoro::Task<std::optional<std::vector<std::string>>> LutrisCatalog::scrape_screenshots(
    std::string game_slug) {
    QUrl address = options_.endpoints.page_url(game_slug);
    auto answer = co_await get(std::move(address));
    // An error page has no gallery, though the game may well have one.
    if (!answer.ok() || !answer.value().succeeded() || !is_valid_utf8(as_view(answer.value().body)))
        co_return std::nullopt;
    co_return screenshot_links(as_view(answer.value().body));
}

QCoro::Task<> LutrisCatalog::fetch_entries(std::shared_ptr<Build> build) {
    while (build->next < build->pending.size()) {
        Slot& slot = build->games[build->pending[build->next++]];
        const WhitelistEntry wanted = slot.wanted;
        std::string slug = wanted.game_slug;
        auto game = co_await fetch_game(std::move(slug));
        if (!game.ok()) {
            // The slug comes from the curated list and the error may quote the service.
            log()->warn("Failed to fetch game info for {}: {}", single_line(wanted.game_slug),
                        single_line(game.error().to_string()));
            continue;  // what the slot held stands until an answer comes
        }
        slug = wanted.game_slug;
        auto screenshots = co_await scrape_screenshots(std::move(slug));
        // `slot` stays valid: the list of games is never resized while a build runs.
        slot.settled = screenshots.has_value();
        if (!screenshots)
            screenshots = slot.entry ? slot.entry->screenshots : std::vector<std::string>{};
        slot.entry =
            CatalogEntry{wanted.installer_slug, std::move(game).value(), std::move(*screenshots)};
    }
}

QCoro::Task<Result<std::vector<CatalogEntry>>> LutrisCatalog::fetch_catalog() {
    const bool fresh = cache_ && std::chrono::duration_cast<std::chrono::seconds>(
                                     options_.clock() - cache_->filled) < kFreshFor;
    if (fresh && std::all_of(cache_->games.begin(), cache_->games.end(),
                             [](const Slot& slot) { return slot.settled; }))
        co_return entries_of(cache_->games);

    if (rebuilding_) {
        const std::shared_ptr<Rebuild> rebuild = rebuilding_;
        co_await rebuild->done;
        // Copied by name: QCoro moves from whatever a co_return names.
        Result<std::vector<CatalogEntry>> shared = *rebuild->outcome;
        co_return shared;
    }
    const auto rebuild = std::make_shared<Rebuild>();
    rebuilding_ = rebuild;
    if (fresh)
        rebuild->outcome = co_await refetch_unsettled();
    else
        rebuild->outcome = co_await rebuild_catalog();
    rebuilding_.reset();
    rebuild->done.set();
    Result<std::vector<CatalogEntry>> own = *rebuild->outcome;
    co_return own;
}

QCoro::Task<> LutrisCatalog::fetch_pending(std::shared_ptr<Build> build) {
    const std::size_t workers =
        std::min<std::size_t>(build->pending.size(), std::max(1, options_.concurrent_games));
    std::vector<QCoro::Task<>> running;
    running.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i)
        running.push_back(fetch_entries(build));
    for (auto& worker : running)
        co_await std::move(worker);
}

QCoro::Task<Result<std::vector<CatalogEntry>>> LutrisCatalog::rebuild_catalog() {
    log()->info("Fetching Lutris catalog");
    auto list = co_await fetch_whitelist();
    if (!list.ok())
        co_return std::move(list).error();

    // Each game starts with what the last catalogue held for it, which stands in while the
    // service cannot answer for that game.
    std::map<WhitelistEntry, const CatalogEntry*> last_good;
    if (cache_)
        for (const auto& slot : cache_->games)
            if (slot.entry)
                last_good.emplace(slot.wanted, &*slot.entry);
    auto build = std::make_shared<Build>();
    build->games.reserve(list.value().size());
    for (auto& wanted : list.value()) {
        const auto known = last_good.find(wanted);
        Slot slot{std::move(wanted), std::nullopt, false};
        if (known != last_good.end())
            slot.entry = *known->second;
        build->pending.push_back(build->games.size());
        build->games.push_back(std::move(slot));
    }
    last_good.clear();
    co_await fetch_pending(build);
    cache_ = Cached{options_.clock(), build->games};
    co_return entries_of(build->games);
}

QCoro::Task<Result<std::vector<CatalogEntry>>> LutrisCatalog::refetch_unsettled() {
    auto build = std::make_shared<Build>();
    build->games = cache_->games;
    for (std::size_t i = 0; i < build->games.size(); ++i)
        if (!build->games[i].settled)
            build->pending.push_back(i);
    co_await fetch_pending(build);
    // Only a rebuild replaces the catalogue, and one runs at a time: the cache is the one the
    // pass started from, and keeps its fill instant.
    cache_->games = build->games;
    co_return entries_of(build->games);
}

}  // namespace vorel::daemon::providers::lutris
