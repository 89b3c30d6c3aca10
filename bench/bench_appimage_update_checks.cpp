// The AppImage update checks against a loopback server standing in for GitHub: 100 installed
// AppImages whose update information names a GitHub release, every latest-release answer 200 ms
// late. The checks run a few at a time (GitHub allows about 60 unauthenticated requests an hour,
// so a large folder must not fire them all at once), which bounds the wall time at about
// 100 / limit x 200 ms instead of 100 x 200 ms one after another.
// Counters: requests (latest-release requests per round), updates (AppImages reported),
// concurrency (the limit), serial_ms (what one-after-another would take at this latency).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/http_test_server.h"
#include "vorel-daemon/providers/appimage/appimage.h"

namespace {

namespace fs = std::filesystem;
using vorel::daemon::providers::AppImageProvider;
using vorel::test::HttpResponse;
using vorel::test::HttpTestServer;

constexpr int kRecords = 100;
constexpr int kLatencyMs = 200;

void BM_ListUpdates100RecordsAt200ms(benchmark::State& state) {
    const fs::path home = fs::temp_directory_path() / "vorel-bench-appimage-updates";
    std::error_code ec;
    fs::remove_all(home, ec);
    const fs::path folder = home / ".appimages";
    const fs::path data = home / ".local/share/vorel/appimages";
    fs::create_directories(folder);
    fs::create_directories(data);

    HttpTestServer server;
    for (int i = 0; i < kRecords; ++i) {
        const std::string stem = "Tool" + std::to_string(i);
        const fs::path file = folder / (stem + ".AppImage");
        std::ofstream(file) << "#!/bin/sh\n";
        std::ofstream(data / (stem + ".info"))
            << "STEM=" << stem << "\nNAME=Tool " << i
            << "\nVERSION=1.0\nDESCRIPTION=\nPATH=" << file.string()
            << "\nUPDATE_INFO=gh-releases-zsync|o|" << stem
            << "|latest|*.AppImage.zsync\nICON_PATH=\n";
        HttpResponse release;
        release.delay_ms = kLatencyMs;
        release.body = QByteArray::fromStdString(
            R"({"tag_name":"v2.0","assets":[{"name":")" + stem +
            R"(.AppImage","browser_download_url":"https://example.org/t"}]})");
        server.route(QString::fromStdString("/repos/o/" + stem + "/releases/latest"), release);
    }
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("VOREL_GITHUB_API", server.base_url().toUtf8().constData(), 1);
    AppImageProvider provider;

    std::size_t updates = 0;
    int requests_before = 0;
    int requests = 0;
    for (auto _ : state) {
        requests_before = static_cast<int>(server.requests().size());
        auto result = QCoro::waitFor(provider.list_updates());
        updates = result.value().size();
        requests = static_cast<int>(server.requests().size()) - requests_before;
    }
    if (updates != kRecords)
        state.SkipWithError("not every AppImage was reported");
    state.counters["requests"] = requests;
    state.counters["updates"] = static_cast<double>(updates);
    state.counters["concurrency"] = static_cast<double>(AppImageProvider::kConcurrentChecks);
    state.counters["serial_ms"] = kRecords * kLatencyMs;
    fs::remove_all(home, ec);
}
BENCHMARK(BM_ListUpdates100RecordsAt200ms)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // the checks' requests run on this loop
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
