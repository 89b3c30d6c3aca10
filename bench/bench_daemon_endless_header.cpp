#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/http_test_server.h"
#include "tests/support/private_bus.h"
#include "tests/support/temp_env.h"
#include "tests/vorel-daemon/bus_client.h"
#include "tests/vorel-daemon/daemon_process.h"

// The real vorel-daemon's resident memory while servers whose header never ends answer its
// reference downloads: InstallFlatpakref of references on a loopback server that sends
// "HTTP/1.1 200 OK" and then one endless "X-Big: aaaa..." line, or header lines without end, as
// fast as the daemon reads. One run (one iteration), its time the span until every transaction
// has ended. Checked: every transaction ends with the header error, and no connection is held
// afterwards. Counters: rss_start_MiB (before), rss_peak_MiB (the highest sampled every 100 ms
// while the floods were served), rss_after_MiB (3 s after the last one ended), rss_growth_MiB
// (after less before), open_connections_after. VOREL_FLOOD_REFERENCES sets how many references
// of each kind are asked for at once (default 4).
//
// Sanitizer builds keep freed memory in quarantine: read the figures from a Release build.

namespace {

using vorel::test::BusClient;
using vorel::test::DaemonProcess;
using vorel::test::HttpResponse;
using vorel::test::HttpTestServer;

bool g_failed = false;

double rss_mib(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    }
    return 0;
}

void spin(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

void fail(benchmark::State& state, const QString& why) {
    g_failed = true;
    state.SkipWithError(why.toStdString().c_str());
    std::fprintf(stderr, "endless_header: %s\n", qPrintable(why));
}

void BM_EndlessHeader(benchmark::State& state) {
    const int per_kind = qEnvironmentVariableIsSet("VOREL_FLOOD_REFERENCES")
                             ? std::max(1, qEnvironmentVariableIntValue("VOREL_FLOOD_REFERENCES"))
                             : 4;
    for (auto _ : state) {
        vorel::test::TempEnv env;
        vorel::test::PrivateBus bus;
        HttpTestServer server;
        HttpResponse one_line;
        one_line.flood = HttpResponse::Flood::OneHeader;
        server.route("/one-line.flatpakref", one_line);
        HttpResponse lines;
        lines.flood = HttpResponse::Flood::HeaderLines;
        server.route("/lines.flatpakref", lines);

        DaemonProcess::Options options;
        options.extra_env.insert("PATH", "/usr/bin:/bin");
        options.extra_env.insert("HOME", env.home());
        DaemonProcess daemon(std::move(options));
        if (!daemon.wait_until_serving(120000)) {
            fail(state, "the daemon did not come up: " + daemon.errors());
            return;
        }
        BusClient client(QDBusConnection::connectToBus(bus.address(), "bench"));
        spin(1000);
        const double before = rss_mib(daemon.pid());

        QElapsedTimer clock;
        clock.start();
        std::vector<QString> ids;
        for (int i = 0; i < per_kind; ++i) {
            for (const char* path : {"/one-line.flatpakref", "/lines.flatpakref"})
                ids.push_back(client.call_text("InstallFlatpakref", {server.url(path)}));
        }
        double peak = before;
        const auto all_ended = [&] {
            return std::all_of(ids.begin(), ids.end(), [&](const QString& id) {
                return !client.signals_for(id).empty() &&
                       describe_signals(client.signals_for(id)).back().rfind("Finished", 0) == 0;
            });
        };
        QDeadlineTimer deadline(300000);
        while (!all_ended() && !deadline.hasExpired()) {
            spin(100);
            peak = std::max(peak, rss_mib(daemon.pid()));
        }
        state.SetIterationTime(static_cast<double>(clock.elapsed()) / 1000);
        if (!all_ended()) {
            fail(state, "not every reference download ended within 300 s");
            return;
        }
        for (const QString& id : ids) {
            const std::string end = describe_signals(client.signals_for(id)).back();
            if (end.find("header is larger than") == std::string::npos)
                fail(state, "ended otherwise: " + QString::fromStdString(end));
        }
        spin(3000);
        const double after = rss_mib(daemon.pid());
        state.counters["rss_start_MiB"] = before;
        state.counters["rss_peak_MiB"] = peak;
        state.counters["rss_after_MiB"] = after;
        state.counters["rss_growth_MiB"] = after - before;
        state.counters["open_connections_after"] = server.open_connections();
        if (server.open_connections() != 0)
            fail(state, QStringLiteral("%1 connections still open").arg(server.open_connections()));
        daemon.interrupt();
        daemon.wait_for_exit();
    }
}
BENCHMARK(BM_EndlessHeader)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!qEnvironmentVariableIsSet("VOREL_DAEMON_BIN"))
        qputenv("VOREL_DAEMON_BIN", VOREL_DAEMON_PROGRAM);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return g_failed ? 1 : 0;
}
