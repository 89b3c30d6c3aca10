#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

// Baseline for the bus's JSON texts: dumping a package-sized object.
static void BM_DumpPackageObject(benchmark::State& state) {
    nlohmann::ordered_json j;
    j["id"] = "org.example.App";
    j["name"] = "Example \"App\" \xC3\xA9";
    j["version"] = "1.2.3";
    j["description"] = std::string(200, 'd');
    for (auto _ : state) benchmark::DoNotOptimize(j.dump());
}
BENCHMARK(BM_DumpPackageObject);
