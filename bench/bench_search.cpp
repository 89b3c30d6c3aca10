// Search over a warm package cache of 10,000 packages (target: under 5 ms per search).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <memory>

#include "vorel-daemon/providers/multi_provider.h"

namespace {

using vorel::Package;
using vorel::Result;
using vorel::daemon::providers::MultiProvider;
using vorel::daemon::providers::ProgressSender;

// A source whose whole catalogue is a fixed list; every other operation answers nothing.
class ListSource : public vorel::daemon::providers::PackageSource {
public:
    // Takes the list by value and moves it in, so the caller's vector is left to be dropped.
    explicit ListSource(std::vector<Package> packages) : packages_(std::move(packages)) {}
    // Hands back a fresh copy on every call, so the list stays intact for a later refresh.
    QCoro::Task<Result<std::vector<Package>>> fetch_all() override {
        co_return std::vector<Package>(packages_);
    }
    // Every query answers an empty list, so only fetch_all gives this source any packages.
    QCoro::Task<Result<std::vector<Package>>> search(std::string) override { co_return none(); }
    QCoro::Task<Result<std::vector<Package>>> list_installed() override { co_return none(); }
    QCoro::Task<Result<std::vector<Package>>> list_updates() override { co_return none(); }
    QCoro::Task<Result<std::vector<Package>>> search_category(std::string) override {
        co_return none();
    }
    // Each change reports success without doing anything.
    QCoro::Task<Result<void>> install(std::string) override { co_return Result<void>{}; }
    QCoro::Task<Result<void>> remove(std::string) override { co_return Result<void>{}; }
    QCoro::Task<Result<void>> update(std::string) override { co_return Result<void>{}; }
    QCoro::Task<Result<void>> run(std::string) override { co_return Result<void>{}; }
    QCoro::Task<Result<std::optional<Package>>> get_app_info(std::string) override {
        co_return std::optional<Package>{};
    }
    QCoro::Task<Result<void>> install_with_progress(
        std::string, ProgressSender, vorel::daemon::providers::CancelHandle) override {
        co_return Result<void>{};
    }
    QCoro::Task<Result<void>> update_with_progress(
        std::string, ProgressSender, vorel::daemon::providers::CancelHandle) override {
        co_return Result<void>{};
    }
    QCoro::Task<Result<void>> install_flatpakref_with_progress(
        std::string, ProgressSender, vorel::daemon::providers::CancelHandle) override {
        co_return Result<void>{};
    }

private:
    // Converts implicitly into a successful Result that holds an empty list.
    static std::vector<Package> none() { return {}; }
    std::vector<Package> packages_;
};

// Catalogue-like records: reverse-domain ids, two-word names, a sentence of description, and
// one in twenty with non-ASCII text (which takes the slower lower-casing path).
std::vector<Package> make_packages(int count) {
    // Seventeen words; taking i % 17 and (i / 17) % 17 gives 289 name pairs before they repeat.
    static const char* words[] = {"Photo", "Music", "Text",   "Code",  "Video", "Chess",
                                  "Mail",  "Notes", "Draw",   "Sound", "Map",   "Clock",
                                  "Book",  "Paint", "Finder", "Chat",  "Studio"};
    std::vector<Package> out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        Package p;
        const std::string a = words[i % 17];
        const std::string b = words[(i / 17) % 17];
        // The trailing index keeps every id distinct; for example, i = 18 gives a = b = "Music"
        // and the id "org.example18.MusicMusic18".
        p.id = "org.example" + std::to_string(i % 97) + "." + a + b + std::to_string(i);
        // i % 20 == 0 adds a non-ASCII word, so 500 of the 10,000 names carry it; i = 0 gives
        // "Photo Photo Éditeur".
        p.name = a + " " + b + (i % 20 == 0 ? " Éditeur" : "");
        p.version = "1.2." + std::to_string(i % 10);
        p.description = "A simple application to work with " + a + " and " + b +
                        " files on the desktop, with plugins and themes";
        p.icon_url = "https://dl.example.org/icons/" + p.id + ".png";
        p.screenshots = {"https://dl.example.org/shots/" + p.id + "-1.png"};
        out.push_back(std::move(p));
    }
    return out;
}

MultiProvider& warm_dispatcher() {
    // Built once, on the first benchmark's first call and before its timed loop, then shared by
    // every capture; the pointer is never deleted.
    static MultiProvider* dispatcher = [] {
        auto empty = std::make_shared<ListSource>(std::vector<Package>{});
        // Four sources: the first holds the 10,000 packages, and the other three share one empty
        // source.
        auto* m = new MultiProvider(MultiProvider::Sources{
            std::make_shared<ListSource>(make_packages(10000)), empty, empty, empty});
        // Filling the cache here means each timed search finds it already warm; this waits on the
        // QCoreApplication that main creates.
        QCoro::waitFor(m->refresh_cache());
        return m;
    }();
    return *dispatcher;
}

// Awaits the search inside a coroutine, as the bus object does, and hands back only the count, so
// that what is timed is the search and not the copies QCoro::waitFor makes of a large result.
QCoro::Task<std::size_t> count_found(MultiProvider& dispatcher, std::string query) {
    // value() assumes the search succeeded.
    auto result = co_await dispatcher.search(std::move(query));
    co_return result.value().size();
}

// The query arrives as a C string and is copied into a new std::string on every iteration.
void BM_Search10000(benchmark::State& state, const char* query) {
    auto& dispatcher = warm_dispatcher();
    std::size_t found = 0;
    for (auto _ : state) {
        // waitFor runs the event loop until the coroutine completes.
        found = QCoro::waitFor(count_found(dispatcher, query));
        benchmark::DoNotOptimize(found);
    }
    // Reports the count from the last iteration; every iteration runs the same query on the same
    // cache.
    state.counters["found"] = static_cast<double>(found);
}
BENCHMARK_CAPTURE(BM_Search10000, few_matches, "chess clock")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search10000, many_matches, "photo")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search10000, no_match, "zzz")->Unit(benchmark::kMillisecond);
// An empty query is measured alongside the others to show the cost of the widest result.
BENCHMARK_CAPTURE(BM_Search10000, everything, "")->Unit(benchmark::kMillisecond);
// An upper-case non-ASCII query, for comparison with the lower-case "Éditeur" in the names.
BENCHMARK_CAPTURE(BM_Search10000, non_ascii_query, "ÉDITEUR")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Must exist before the first benchmark calls warm_dispatcher.
    QCoreApplication app(argc, argv);  // the dispatcher's coroutines run on this loop
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
