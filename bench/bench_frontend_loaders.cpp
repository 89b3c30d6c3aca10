#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "libvorel/appstream.h"
#include "libvorel/settings.h"
#include "libvorel/types.h"
#include "vorel-frontend/bus/daemon_lists.h"
#include "vorel-frontend/icons/category_icon.h"
#include "vorel-frontend/icons/icon_paths.h"
#include "vorel-frontend/icons/package_icon_sources.h"
#include "vorel-frontend/pages/home/home_categories.h"
#include "vorel-frontend/pages/home/home_selection.h"
#include "vorel-frontend/pages/list/dedup_by_preference.h"
#include "vorel-frontend/pages/list/package_item.h"
#include "vorel-frontend/window/shared_list.h"

// The loaders' own work, without the bus and the window: the home page's data from the real
// catalogue, and a long search result from the daemon's JSON text to the rows the list shows.
//
// The catalogue is $VOREL_CORPUS_DIR/solus-1.xml.gz (default /work/shared/data), placed as one
// remote's catalogue in a temporary folder.

namespace fs = std::filesystem;
namespace frontend = vorel::frontend;
namespace icons = vorel::frontend::icons;

namespace {

fs::path corpus_file() {
    const char* dir = std::getenv("VOREL_CORPUS_DIR");
    return fs::path(dir != nullptr && *dir != '\0' ? dir : "/work/shared/data") / "solus-1.xml.gz";
}

// <tmp>/solus/x86_64/active/appstream.xml.gz
const fs::path& catalogue_root() {
    static QTemporaryDir dir;
    static const fs::path root = [] {
        const fs::path r = fs::path(dir.path().toStdString()) / "appstream";
        const fs::path active = r / "solus" / "x86_64" / "active";
        fs::create_directories(active);
        fs::copy_file(corpus_file(), active / "appstream.xml.gz");
        return r;
    }();
    return root;
}

icons::IconPaths bench_icon_paths() {
    icons::IconPaths paths = icons::IconPaths::from_environment();
    paths.flatpak_appstream_dirs = {catalogue_root()};
    paths.flatpak_installations.clear();
    return paths;
}

// Reading the catalogue and picking the Popular and Recently Added entries.
void BM_HomeEntriesFromSolusCatalogue(benchmark::State& state) {
    if (!fs::exists(corpus_file())) {
        state.SkipWithError("corpus not found");
        return;
    }
    for (auto _ : state) {
        const auto db = vorel::appstream::AppStreamDb::load({catalogue_root()});
        benchmark::DoNotOptimize(frontend::select_home_entries(db));
    }
}
BENCHMARK(BM_HomeEntriesFromSolusCatalogue)->Unit(benchmark::kMillisecond);

// The rest of the home data once the entries are picked: the 30 card icons (local lookups by
// application id, which for this catalogue end in the name variations) and the nine tiles, one
// after another. The loader runs the card lookups side by side.
void BM_HomeIconsAndTiles(benchmark::State& state) {
    if (!fs::exists(corpus_file())) {
        state.SkipWithError("corpus not found");
        return;
    }
    const auto db = vorel::appstream::AppStreamDb::load({catalogue_root()});
    const frontend::HomeSelection selection = frontend::select_home_entries(db);
    const icons::IconPaths paths = bench_icon_paths();
    for (auto _ : state) {
        for (const auto* list : {&selection.popular, &selection.recent})
            for (const auto& entry : *list)
                benchmark::DoNotOptimize(icons::load_local_flatpak_icon(paths, entry.id));
        for (const frontend::HomeCategory& category : frontend::kHomeCategories)
            benchmark::DoNotOptimize(icons::load_category_icon(paths, category.icon_name));
    }
}
BENCHMARK(BM_HomeIconsAndTiles)->Unit(benchmark::kMillisecond);

// The daemon's reply for a search with `count` results, a tenth of them native twins of
// Flatpak results.
QString search_reply(int count) {
    std::vector<vorel::Package> packages;
    packages.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        vorel::Package p;
        const bool twin = i % 10 == 9;
        p.provider = twin ? vorel::Provider::Distrobox : vorel::Provider::Flatpak;
        p.id = twin ? "distrobox:box:app" + std::to_string(i - 1) + ":deb"
                    : "org.example.App" + std::to_string(i);
        p.name = "App " + std::to_string(twin ? i - 1 : i);
        p.version = "1.2." + std::to_string(i);
        p.description = "A description of application number " + std::to_string(i) +
                        " that is about as long as a real summary.";
        p.remote = "flathub";
        p.screenshots = {"https://example.org/shots/" + std::to_string(i) + ".png"};
        packages.push_back(std::move(p));
    }
    return QString::fromStdString(vorel::to_json(packages));
}

// From the reply text to the list model's rows: reading, de-duplication, window rows.
void BM_SearchReplyToRows(benchmark::State& state) {
    const QString reply = search_reply(static_cast<int>(state.range(0)));
    const vorel::Settings settings;
    for (auto _ : state) {
        std::vector<vorel::Package> packages = frontend::daemon_lists::read_packages(reply);
        packages = frontend::packages::dedup_by_preference(std::move(packages), settings);
        std::vector<frontend::PackageItem> rows;
        rows.reserve(packages.size());
        for (const vorel::Package& package : packages)
            rows.push_back(frontend::to_package_item(package));
        benchmark::DoNotOptimize(frontend::SharedList<frontend::PackageItem>(std::move(rows)));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SearchReplyToRows)->Arg(3000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
