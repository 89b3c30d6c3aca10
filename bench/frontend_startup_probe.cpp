// The graphical program's start-up, measured from outside: this program runs
// vorel::frontend::main, the very start-up the vorel-frontend executable runs, and watches the
// window from the outside. Once the home page is filled (the controller has set Popular, Recently
// Added and the category tiles and cleared home-loading) and a frame showing it has been drawn, it
// prints one line and ends:
//
//   home-filled app_ns=<t> window_ns=<t> data_ns=<t> frame_ns=<t> rss_kib=<n> hwm_kib=<n>
//       popular=<n> recent=<n> categories=<n> connected=<0|1>
//
// app: the application object comes up; window: the window exists (after the connection
// attempt, before the controller sets it up); data: the controller has set the home lists;
// frame: the first frame showing them is drawn. The times are CLOCK_MONOTONIC readings
// (system-wide, so the parent that spawned this process can subtract its own reading taken before
// the spawn); the memory figures are VmRSS and VmHWM at the frame.
// The production program carries none of this: the watcher hooks in through Qt's application
// start-up routine and an application-wide event filter, both installed only here.

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QQuickWindow>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <ctime>

#include "vorel-frontend/app/startup.h"
#include "vorel-frontend/pages/home/home_page.h"
#include "vorel-frontend/shell/window_interface.h"
#include "vorel-frontend/window/record_list_model.h"

namespace {

using vorel::frontend::WindowInterface;

// Gives up when the home page is not filled by then, so that a hung start-up ends the run.
constexpr int kGiveUpMs = 120000;

std::int64_t monotonic_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// A "Vm...:  1234 kB" line of /proc/self/status, in KiB; -1 when absent.
long status_kib(const QByteArray& status, const QByteArray& key) {
    for (const QByteArray& line : status.split('\n')) {
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

int rows(QObject* ui, const char* property) {
    auto* model = ui->property(property).value<vorel::frontend::RecordListModel*>();
    return model ? model->rowCount() : -1;
}

class HomeFilledWatcher : public QObject {
public:
    explicit HomeFilledWatcher(QObject* parent) : QObject(parent), app_ns_(monotonic_ns()) {
        QTimer::singleShot(kGiveUpMs, this, &HomeFilledWatcher::give_up);
    }

protected:
    // The window's markup object carries the controller's interface as its `ui` property; the
    // first event that reaches it once that is set (at the latest when its surface is created,
    // before the controller starts its first task) arms the watch.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = qobject_cast<QQuickWindow*>(watched);
        if (!window || window_)
            return QObject::eventFilter(watched, event);
        auto* ui = qobject_cast<WindowInterface*>(window->property("ui").value<QObject*>());
        if (ui)
            arm(window, ui);
        return QObject::eventFilter(watched, event);
    }

private:
    void arm(QQuickWindow* window, WindowInterface* ui) {
        window_ns_ = monotonic_ns();
        window_ = window;
        ui_ = ui;
        QCoreApplication::instance()->removeEventFilter(this);
        auto* home = ui->property("home").value<vorel::frontend::HomePage*>();
        connect(home, &vorel::frontend::HomePage::loadingChanged, this, [this, home] {
            if (data_ns_.load() == 0 && !home->loading)
                data_ns_.store(monotonic_ns());
        });
        // These run on the render thread when the toolkit renders on one: only atomics there.
        // The frame that counts is the first one synchronised from the scene after the data was
        // set; a frame already being drawn at that moment shows the loading text.
        connect(
            window, &QQuickWindow::afterSynchronizing, this,
            [this] {
                if (data_ns_.load() != 0)
                    synced_.store(true);
            },
            Qt::DirectConnection);
        connect(
            window, &QQuickWindow::frameSwapped, this,
            [this] {
                if (!synced_.load() || frame_ns_.load() != 0)
                    return;
                frame_ns_.store(monotonic_ns());
                QMetaObject::invokeMethod(this, &HomeFilledWatcher::report, Qt::QueuedConnection);
            },
            Qt::DirectConnection);
    }

    void report() {
        QFile file(QStringLiteral("/proc/self/status"));
        QByteArray status;
        if (file.open(QIODevice::ReadOnly))
            status = file.readAll();
        const bool connected =
            ui_->property("statusText").toString() == QLatin1String("Connected to Vorel daemon.");
        std::printf(
            "home-filled app_ns=%lld window_ns=%lld data_ns=%lld frame_ns=%lld rss_kib=%ld "
            "hwm_kib=%ld popular=%d recent=%d categories=%d connected=%d\n",
            static_cast<long long>(app_ns_), static_cast<long long>(window_ns_),
            static_cast<long long>(data_ns_.load()), static_cast<long long>(frame_ns_.load()),
            status_kib(status, "VmRSS"), status_kib(status, "VmHWM"), rows(ui_, "popularApps"),
            rows(ui_, "recentApps"), rows(ui_, "categories"), connected ? 1 : 0);
        std::fflush(stdout);
        // Shutting down is not what is measured: end here, so that each start costs the parent
        // only the start.
        std::_Exit(0);
    }

    void give_up() {
        if (frame_ns_.load() != 0)
            return;
        std::fprintf(stderr, "frontend_startup_probe: the home page was not filled within %d ms\n",
                     kGiveUpMs);
        std::fflush(stderr);
        std::_Exit(3);
    }

    const std::int64_t app_ns_;
    std::int64_t window_ns_ = 0;
    QQuickWindow* window_ = nullptr;
    WindowInterface* ui_ = nullptr;
    std::atomic<std::int64_t> data_ns_{0};
    std::atomic<bool> synced_{false};
    std::atomic<std::int64_t> frame_ns_{0};
};

// Runs as the program's QGuiApplication is constructed, before anything of the controller.
void install_watcher() {
    auto* app = QCoreApplication::instance();
    app->installEventFilter(new HomeFilledWatcher(app));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(install_watcher)

int main(int argc, char** argv) {
    return vorel::frontend::main(argc, argv);
}
