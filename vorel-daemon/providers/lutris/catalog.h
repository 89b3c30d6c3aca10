#pragma once

#include <QCoroTask>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "libvorel/errors.h"
#include "vorel-daemon/providers/lutris/endpoints.h"
#include "vorel-daemon/providers/lutris/game.h"
#include "vorel-daemon/providers/lutris/http.h"
#include "vorel-daemon/providers/lutris/whitelist.h"

namespace vorel::daemon::providers::lutris {

// One game of the catalogue, in the order of the curated list.
struct CatalogEntry {
    std::string installer_slug;
    LutrisGame game;
    std::vector<std::string> screenshots;  // at most 5, in page order
    bool operator==(const CatalogEntry&) const = default;
};

// The curated Lutris games with their records and screenshots, fetched from the curated-list
// server and the Lutris web service and kept for one hour. Main thread only: the cache is owned
// by that thread and never held across a request.
class LutrisCatalog {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    struct Options {
        LutrisEndpoints endpoints = LutrisEndpoints::from_environment();
        Clock clock = std::chrono::steady_clock::now;  // monotonic; tests inject their own
        HttpLimits limits;
        // Games fetched at once while the catalogue is rebuilt. Qt talks to one host over at
        // most six connections, so more would only queue inside the network library.
        int concurrent_games = 6;
    };

    explicit LutrisCatalog(Options options);
    ~LutrisCatalog();
    LutrisCatalog(const LutrisCatalog&) = delete;
    LutrisCatalog& operator=(const LutrisCatalog&) = delete;

    // The cached catalogue while it is younger than one hour (whole seconds), else a fresh one.
    // Only a build whose curated list arrived is stored. A game whose record or page cannot be
    // had (no answer, an error status such as a rate limit, a body of the wrong form) keeps what
    // the last good catalogue held for it and is asked for again on the next call, alone; one
    // never had is left out meanwhile (and logged), never failing the catalogue. The caller gets
    // its own copy.
    QCoro::Task<Result<std::vector<CatalogEntry>>> fetch_catalog();

    // The curated list: "Whitelist fetch: {}" when the request fails or the server answers with
    // anything but a success, "Whitelist read: {}" when its body is not text or is a web page.
    QCoro::Task<Result<std::vector<WhitelistEntry>>> fetch_whitelist();
    // One game record: "Game fetch {}: {}", "Games API {} for {}" or "Game parse {}: {}".
    QCoro::Task<Result<LutrisGame>> fetch_game(std::string game_slug);
    // Up to 5 screenshot addresses from the game's page (none when it has no gallery); nothing
    // when the page cannot be had: no answer, an error status or a body that is not text.
    QCoro::Task<std::optional<std::vector<std::string>>> scrape_screenshots(std::string game_slug);

private:
    // One game of the curated list with what was last had for it; unsettled until its record
    // and page have both arrived, so that the next call asks again.
    struct Slot {
        WhitelistEntry wanted;
        std::optional<CatalogEntry> entry;
        bool settled = false;
    };
    struct Cached {
        std::chrono::steady_clock::time_point filled;
        std::vector<Slot> games;
    };
    struct Build;
    struct Rebuild;
    QCoro::Task<Result<std::vector<CatalogEntry>>> rebuild_catalog();
    // Asks again for the games of the fresh catalogue that are not settled.
    QCoro::Task<Result<std::vector<CatalogEntry>>> refetch_unsettled();
    // The build's pending games, a few at a time.
    QCoro::Task<> fetch_pending(std::shared_ptr<Build> build);
    QCoro::Task<> fetch_entries(std::shared_ptr<Build> build);
    QCoro::Task<Expected<HttpAnswer, std::string>> get(QUrl url);
    static std::vector<CatalogEntry> entries_of(const std::vector<Slot>& games);

    Options options_;
    std::optional<Cached> cache_;
    // The rebuild under way: whoever asks meanwhile waits for it instead of starting another.
    std::shared_ptr<Rebuild> rebuilding_;
};

}  // namespace vorel::daemon::providers::lutris
