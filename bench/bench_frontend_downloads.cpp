// The downloads page under load, in the real window (offscreen) with the controller's real
// start-up and a scripted daemon on a private bus:
//   BM_ProgressSignalsOn500Transactions  500 running installs on the shown page receive 100
//                                        progress signals a second for 10 s. Reports the main
//                                        thread's CPU time per second of it, the window refreshes
//                                        it took, and whether any row was made anew (it must not:
//                                        a progress change updates its row in place).
//   BM_OneProgressRefreshOf500Rows       one refresh of the three lists with 500 running rows of
//                                        which one changed its progress, as the window applies it.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTimer>
#include <ctime>
#include <memory>
#include <set>
#include <vector>

#include "tests/support/private_bus.h"
#include "tests/support/temp_env.h"
#include "tests/vorel-frontend/scripted_daemon.h"
#include "tests/vorel-frontend/wait.h"
#include "vorel-frontend/app/startup.h"
#include "vorel-frontend/app/transaction_tracking.h"
#include "vorel-frontend/bus/daemon_calls.h"
#include "vorel-frontend/pages/downloads/downloads_page.h"
#include "vorel-frontend/pages/home/home_page.h"
#include "vorel-frontend/window/app_window.h"

namespace frontend = vorel::frontend;
using vorel::test::wait_until;

namespace {

constexpr int kTransactions = 500;
constexpr int kSignalsPerSecond = 100;
constexpr int kSeconds = 10;

double thread_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

void collect(QQuickItem* item, const QString& name, std::set<QQuickItem*>& out) {
    if (item->objectName() == name)
        out.insert(item);
    for (QQuickItem* child : item->childItems())
        collect(child, name, out);
}

struct World {
    World() {
        auto created = frontend::AppWindow::create();
        window = std::move(created).value();
        state = frontend::set_up_window(
            *window, frontend::daemon_calls::connect_blocking(std::chrono::milliseconds(2000)), {});
        window->quick_window()->resize(1000, 700);
        window->quick_window()->show();
        wait_until([&] { return !window->page<frontend::HomePage>().loading.value(); });
        window->state().current_page = frontend::PageId::Downloads;
    }

    // The status texts of the rows the page holds: one per row made.
    std::set<QQuickItem*> status_texts() const {
        std::set<QQuickItem*> found;
        collect(window->quick_window()->contentItem(), QStringLiteral("statusText"), found);
        return found;
    }

    bool start_installs() {
        for (int i = 0; i < kTransactions; ++i)
            emit window->state().installRequested(QStringLiteral("org.example.Bench%1").arg(i));
        return wait_until(
            [&] {
                return window->page<frontend::DownloadsPage>().active_transactions.rows().size() ==
                           static_cast<std::size_t>(kTransactions) &&
                       status_texts().size() == static_cast<std::size_t>(kTransactions);
            },
            120000);
    }

    vorel::test::TempEnv env;
    vorel::test::PrivateBus bus;
    vorel::test::ScriptedDaemon daemon;
    std::unique_ptr<frontend::AppWindow> window;
    frontend::handlers::ControllerState state;
};

std::unique_ptr<World> the_world;

World& world() {
    if (!the_world)
        the_world = std::make_unique<World>();
    return *the_world;
}

void BM_ProgressSignalsOn500Transactions(benchmark::State& state) {
    World& w = world();
    if (!w.start_installs()) {
        state.SkipWithError("the installs did not all start");
        return;
    }
    vorel::test::spin_for(1000);  // the icon steps' refreshes
    auto* model = w.window->page<frontend::DownloadsPage>().activeModel();
    const std::set<QQuickItem*> rows_before = w.status_texts();
    const QStringList ids = w.daemon.issued_ids();

    for (auto _ : state) {
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
        int sent = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1000 / kSignalsPerSecond);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const QString& id = ids[sent % ids.size()];
            w.daemon.emit_progress(id, static_cast<uchar>(1 + (sent / ids.size()) % 99));
            ++sent;
        });
        QElapsedTimer wall;
        const double cpu_start = thread_cpu_ms();
        wall.start();
        ticker.start();
        vorel::test::spin_for(kSeconds * 1000);
        ticker.stop();
        const double cpu_ms = thread_cpu_ms() - cpu_start;
        const double seconds = static_cast<double>(wall.elapsed()) / 1000.0;
        state.SetIterationTime(seconds);

        const std::set<QQuickItem*> rows_after = w.status_texts();
        state.counters["main_cpu_ms_per_s"] = cpu_ms / seconds;
        state.counters["signals"] = sent;
        state.counters["refreshes"] = changed.count();
        state.counters["rows_made_anew"] = static_cast<double>(
            reset.count() + inserted.count() + removed.count() + (rows_after != rows_before));
    }
}
BENCHMARK(BM_ProgressSignalsOn500Transactions)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

void BM_OneProgressRefreshOf500Rows(benchmark::State& state) {
    World& w = world();
    if (w.window->page<frontend::DownloadsPage>().active_transactions.rows().size() !=
            static_cast<std::size_t>(kTransactions) &&
        !w.start_installs()) {
        state.SkipWithError("the installs did not all start");
        return;
    }
    const QString id = w.daemon.issued_ids().front();
    std::uint8_t progress = 1;
    for (auto _ : state) {
        w.state.tracked_transactions->with(
            [&](frontend::TransactionList& list) { list.apply_progress(id, progress); });
        progress = static_cast<std::uint8_t>(progress % 99 + 1);
        frontend::transactions::push_transactions_to_ui(w.state.tracked_transactions,
                                                        w.window->as_weak());
        // The posted refresh runs here, on the main thread, as it does in the program.
        QCoreApplication::sendPostedEvents();
    }
}
BENCHMARK(BM_OneProgressRefreshOf500Rows)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    the_world.reset();
    return 0;
}
