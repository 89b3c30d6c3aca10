#include <benchmark/benchmark.h>

#include <malloc.h>
#include <string>
#include <vector>

#include "vorel-daemon/provider_from_id.h"
#include "vorel-daemon/transaction_manager.h"

// What the registry costs the daemon: it keeps the record of every transaction for the daemon's
// whole life, so its heap grows with each one by design. Each iteration fills a fresh registry
// with 1,000 transactions of every source, each ended the way the load run's end (success,
// "Cancelled", an error text), and counts the heap it holds afterwards. Counter: bytes_per_record
// (mallinfo2, so in a build without sanitizers), the share to subtract from the daemon's growth
// under bench_daemon_load.

namespace {

constexpr int kRecords = 1000;

const std::vector<std::string> kPackageIds = {
    "org.demo.Calculator",
    "lutris:g1",
    "appimage:App1",
    "/root/vorel-load/downloads/App1.AppImage",
    "distrobox:vorel-debian:p1:deb",
    "/tmp/vorel-load-XXXXXX/distrobox/packages/p1_1_all.deb",
};

const std::vector<std::string> kEnds = {
    "",  // success
    "Cancelled",
    "Provider error: Package is not installed: distrobox:vorel-debian:p1:deb",
};

void BM_RegistryRecords(benchmark::State& state) {
    double bytes_per_record = 0;
    for (auto _ : state) {
        const std::size_t before = mallinfo2().uordblks;
        {
            vorel::daemon::TransactionManager registry;
            for (int i = 0; i < kRecords; ++i) {
                const std::string& id =
                    kPackageIds[static_cast<std::size_t>(i) % kPackageIds.size()];
                auto [record, token] = registry.create(vorel::TransactionType::Install, id,
                                                       vorel::daemon::provider_from_id(id));
                const std::string& end = kEnds[static_cast<std::size_t>(i) % kEnds.size()];
                registry.complete(record.id, end.empty(), end);
            }
            const std::size_t held = mallinfo2().uordblks;
            bytes_per_record = held > before ? static_cast<double>(held - before) / kRecords : 0.0;
            benchmark::DoNotOptimize(registry);
        }
    }
    state.counters["bytes_per_record"] = bytes_per_record;
    state.counters["MiB_per_1000"] = bytes_per_record * 1000 / (1024.0 * 1024.0);
}
BENCHMARK(BM_RegistryRecords)->Unit(benchmark::kMillisecond);

}  // namespace
