// Rebuilding the Lutris catalogue against a loopback server: 100 curated games whose record and
// page each answer after 50 ms, compared with fetching them one after another; and a server that
// takes the connections and never answers, which the request limits must cut short.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <chrono>
#include <string>

#include "tests/support/http_test_server.h"
#include "vorel-daemon/providers/lutris/catalog.h"

namespace {

using vorel::daemon::providers::lutris::LutrisCatalog;
using vorel::test::HttpResponse;
using vorel::test::HttpTestServer;
using namespace std::chrono_literals;

constexpr int kGames = 100;

// The list, every record and every page, each answered after `delay_ms`.
void serve_games(HttpTestServer& server, int delay_ms) {
    std::string list;
    for (int i = 0; i < kGames; ++i) {
        const QString slug = QStringLiteral("game-%1").arg(i);
        list += slug.toStdString() + "\n";
        HttpResponse record;
        record.delay_ms = delay_ms;
        record.body = QStringLiteral(R"({"name":"Game %1","description":"A game","icon_url":)"
                                     R"("https://lutris.test/%1.png","coverart":null})")
                          .arg(i)
                          .toUtf8();
        server.route("/api/games/" + slug, record);
        HttpResponse page;
        page.delay_ms = delay_ms;
        page.body = QStringLiteral(
                        "<html><body><div id='screenshots'><a href='//cdn/%1-1.jpg'></a>"
                        "<a href='//cdn/%1-2.jpg'></a></div></body></html>")
                        .arg(i)
                        .toUtf8();
        server.route("/games/" + slug + "/", page);
    }
    HttpResponse body;
    body.body = QByteArray::fromStdString(list);
    server.route("/lutris.txt", body);
}

LutrisCatalog::Options options_for(const HttpTestServer& server, int concurrent) {
    LutrisCatalog::Options options;
    options.endpoints = {server.base_url(), server.base_url()};
    options.concurrent_games = concurrent;
    return options;
}

// A cold rebuild of 100 games at 50 ms per answer; the argument is how many games are fetched
// at once (1 = one after another).
void BM_Rebuild100GamesAt50ms(benchmark::State& state) {
    HttpTestServer server;
    serve_games(server, 50);
    const int concurrent = static_cast<int>(state.range(0));
    std::size_t games = 0;
    for (auto _ : state) {
        LutrisCatalog catalog(options_for(server, concurrent));  // empty cache every time
        auto result = QCoro::waitFor(catalog.fetch_catalog());
        if (!result.ok()) {
            state.SkipWithError(result.error().to_string().c_str());
            return;
        }
        games = result.value().size();
    }
    state.counters["games"] = static_cast<double>(games);
}
BENCHMARK(BM_Rebuild100GamesAt50ms)
    ->Arg(1)
    ->Arg(6)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// Every game record stalls: the rebuild ends once the quiet limit has given up on each, a few
// at a time, and stores an empty catalogue. The argument is the quiet limit in milliseconds.
void BM_StalledServerAgainstTheLimit(benchmark::State& state) {
    HttpTestServer server;
    serve_games(server, 0);
    for (int i = 0; i < kGames; ++i) {
        HttpResponse stalled;
        stalled.delay_ms = 3600 * 1000;
        server.route(QStringLiteral("/api/games/game-%1").arg(i), stalled);
    }
    LutrisCatalog::Options options = options_for(server, 6);
    options.limits.quiet = std::chrono::milliseconds(state.range(0));
    std::size_t games = 0;
    for (auto _ : state) {
        LutrisCatalog catalog(options);
        auto result = QCoro::waitFor(catalog.fetch_catalog());
        games = result.ok() ? result.value().size() : 0;
    }
    state.counters["games"] = static_cast<double>(games);
    // ceil(100 / 6) rounds of one limit each is the expected floor.
    state.counters["limit_rounds"] = (kGames + 5) / 6;
}
BENCHMARK(BM_StalledServerAgainstTheLimit)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

// The whole curated list stalls: one quiet limit, then "Whitelist fetch".
void BM_StalledListAgainstTheLimit(benchmark::State& state) {
    HttpTestServer server;
    HttpResponse stalled;
    stalled.delay_ms = 3600 * 1000;
    server.route("/lutris.txt", stalled);
    LutrisCatalog::Options options = options_for(server, 6);
    options.limits.quiet = std::chrono::milliseconds(state.range(0));
    for (auto _ : state) {
        LutrisCatalog catalog(options);
        auto result = QCoro::waitFor(catalog.fetch_catalog());
        if (result.ok()) {
            state.SkipWithError("a stalled list gave a catalogue");
            return;
        }
    }
}
BENCHMARK(BM_StalledListAgainstTheLimit)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // the catalogue's requests run on this loop
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
