#include <benchmark/benchmark.h>

#include <signal.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <ctime>
#include <map>
#include <memory>
#include <string>

#include "libvorel/bus_names.h"

// The graphical program from its start to the home page filled, as a whole process: the
// catalogue is read once per process, so only a fresh process per iteration measures what a user
// waits for. Each iteration spawns frontend_startup_probe (the real start-up, watched from
// outside; see that file) and takes the time from just before the spawn to the first frame drawn
// after the controller set Popular, Recently Added and the category tiles, plus the resident
// memory at that frame.
//
// Every case runs in a throw-away HOME, XDG folders, Flatpak installations and session bus
// (QT_QPA_PLATFORM=offscreen, so no display is needed; Qt Quick then draws with its software
// renderer: on a desktop the GPU renderer draws the frame instead, and its graphics driver adds
// its own memory). Cases:
//   demo_daemon:    the demo remote (tests/fixtures/flatpak/make-repo --demo, 13 apps with icons),
//                   its catalogue fetched with `flatpak --user update --appstream`, and the real
//                   vorel-daemon owning its name on the private bus (asked for ListInstalled and
//                   ListUpdates during start-up, as on a desktop);
//   solus_daemon:   $VOREL_CORPUS_DIR/solus-1.xml.gz (default /work/shared/data; 734 components,
//                   no icon files) placed where the user installation keeps the catalogue of
//                   a remote "solus" (no such remote is configured, so the daemon finds nothing
//                   installed or to update), with the real vorel-daemon;
//   solus_nodaemon: the same catalogue and bus without the daemon: the start-up finds the name
//                   unowned at once (it does not wait out its 2 seconds), the home page shows no
//                   installed badges.
// Counters, means over the iterations, all from the spawn: app_ms (the application object comes
// up: mostly loading the program and its libraries), window_ms (the window exists: the
// connection attempt and the markup are done), data_ms (the controller has set the home lists);
// rss_MiB and hwm_MiB (VmRSS and VmHWM at the frame). The first start of each case
// is not measured: it brings the program and the catalogue into the page cache.
//
// The demo remote is built once and cached in $VOREL_FIXTURE_CACHE (default: the build tree's
// fixture-cache, shared with the tests).

namespace {

enum class Catalogue { Demo, Solus };
enum class Daemon { Running, Absent };

constexpr int kSetUpTimeoutMs = 600000;
constexpr int kProbeTimeoutMs = 180000;

std::int64_t monotonic_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

QString env_or(const char* name, const QString& fallback) {
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value;
}

QString corpus_file() {
    return env_or("VOREL_CORPUS_DIR", QStringLiteral("/work/shared/data")) +
           QStringLiteral("/solus-1.xml.gz");
}

// Runs a program to its end; the error text, or empty on success.
QString run(const QString& program, const QStringList& args, const QProcessEnvironment& env,
            QString* out = nullptr) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    if (!process.waitForFinished(kSetUpTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return program + QStringLiteral(" did not finish");
    }
    if (out)
        *out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return program + QLatin1Char(' ') + args.join(QLatin1Char(' ')) +
               QStringLiteral(" failed: ") + QString::fromUtf8(process.readAllStandardError());
    }
    return {};
}

// A desktop session of its own: folders, Flatpak installations, a session bus and, when asked,
// the daemon. Everything ends with the object.
class Session {
public:
    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    ~Session() {
        if (daemon_ && daemon_->state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(daemon_->processId()), SIGINT);
            if (!daemon_->waitForFinished(10000)) {
                daemon_->kill();
                daemon_->waitForFinished();
            }
        }
        if (bus_ && bus_->state() != QProcess::NotRunning) {
            bus_->terminate();
            if (!bus_->waitForFinished(5000)) {
                bus_->kill();
                bus_->waitForFinished();
            }
        }
    }

    // The error text, or empty when the session is ready.
    QString start(Catalogue catalogue, Daemon daemon) {
        if (!root_.isValid())
            return QStringLiteral("no temporary folder");
        const QString root = root_.path();
        const QString home = root + QStringLiteral("/home");
        const QString runtime = root + QStringLiteral("/runtime");
        for (const QString& dir :
             {home + QStringLiteral("/.config"), home + QStringLiteral("/.local/share"),
              home + QStringLiteral("/.cache"), runtime, root + QStringLiteral("/flatpak-system"),
              root + QStringLiteral("/flatpak-config"), root + QStringLiteral("/flatpak-run")}) {
            if (!QDir().mkpath(dir))
                return QStringLiteral("cannot create ") + dir;
        }
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        env_ = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "FLATPAK_USER_DIR",
                                 "DBUS_SESSION_BUS_ADDRESS", "XAUTHORITY"}) {
            env_.remove(QString::fromLatin1(name));
        }
        env_.insert(QStringLiteral("HOME"), home);
        env_.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env_.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env_.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        env_.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env_.insert(QStringLiteral("FLATPAK_SYSTEM_DIR"), root + QStringLiteral("/flatpak-system"));
        env_.insert(QStringLiteral("FLATPAK_CONFIG_DIR"), root + QStringLiteral("/flatpak-config"));
        env_.insert(QStringLiteral("FLATPAK_RUN_DIR"), root + QStringLiteral("/flatpak-run"));
        env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

        QString error = catalogue == Catalogue::Demo ? add_demo_remote() : place_solus_catalogue();
        if (error.isEmpty())
            error = start_bus();
        if (error.isEmpty() && daemon == Daemon::Running)
            error = start_daemon();
        return error;
    }

    const QProcessEnvironment& environment() const { return env_; }

private:
    QString add_demo_remote() {
        QProcessEnvironment build_env = env_;
        build_env.insert(
            QStringLiteral("VOREL_FIXTURE_CACHE"),
            env_or("VOREL_FIXTURE_CACHE", QStringLiteral(VOREL_DEFAULT_FIXTURE_CACHE)));
        const QString remote = root_.path() + QStringLiteral("/remote");
        QString error =
            run(QStringLiteral(VOREL_MAKE_REPO), {remote, QStringLiteral("--demo")}, build_env);
        if (error.isEmpty()) {
            error = run(QStringLiteral("flatpak"),
                        {QStringLiteral("--user"), QStringLiteral("remote-add"),
                         QStringLiteral("--no-gpg-verify"), QStringLiteral("demo"),
                         QStringLiteral("file://") + remote + QStringLiteral("/repo")},
                        env_);
        }
        if (error.isEmpty()) {
            error = run(QStringLiteral("flatpak"),
                        {QStringLiteral("--user"), QStringLiteral("update"),
                         QStringLiteral("--appstream"), QStringLiteral("demo")},
                        env_);
        }
        return error;
    }

    QString place_solus_catalogue() {
        if (!QFile::exists(corpus_file()))
            return corpus_file() + QStringLiteral(" not found (set VOREL_CORPUS_DIR)");
        QString arch;
        if (QString error =
                run(QStringLiteral("flatpak"), {QStringLiteral("--default-arch")}, env_, &arch);
            !error.isEmpty()) {
            return error;
        }
        const QString active = env_.value(QStringLiteral("HOME")) +
                               QStringLiteral("/.local/share/flatpak/appstream/solus/") + arch +
                               QStringLiteral("/active");
        if (!QDir().mkpath(active) ||
            !QFile::copy(corpus_file(), active + QStringLiteral("/appstream.xml.gz"))) {
            return QStringLiteral("cannot place the catalogue in ") + active;
        }
        return {};
    }

    QString start_bus() {
        bus_ = std::make_unique<QProcess>();
        bus_->setProcessEnvironment(env_);
        bus_->start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"),
                     QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1"),
                     QStringLiteral("--address=unix:tmpdir=") + root_.path()});
        QByteArray line;
        while (!line.contains('\n') && bus_->waitForReadyRead(10000))
            line += bus_->readAllStandardOutput();
        if (!line.contains('\n'))
            return QStringLiteral("dbus-daemon printed no address");
        env_.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(line.trimmed()));
        return {};
    }

    QString start_daemon() {
        daemon_ = std::make_unique<QProcess>();
        daemon_->setProcessEnvironment(env_);
        daemon_->setStandardOutputFile(root_.path() + QStringLiteral("/daemon.log"));
        daemon_->setStandardErrorFile(root_.path() + QStringLiteral("/daemon.log"),
                                      QIODevice::Append);
        daemon_->start(QStringLiteral(VOREL_DAEMON_PROGRAM), {});
        if (!daemon_->waitForStarted(10000))
            return QStringLiteral("cannot start vorel-daemon");
        // The daemon takes its name only once its cache is filled.
        QString error =
            run(QStringLiteral("gdbus"),
                {QStringLiteral("wait"), QStringLiteral("--session"), QStringLiteral("--timeout"),
                 QStringLiteral("120"), QString::fromLatin1(vorel::kBusName)},
                env_);
        if (!error.isEmpty() || daemon_->state() != QProcess::Running)
            return QStringLiteral("vorel-daemon did not take its name on the bus");
        return {};
    }

    QTemporaryDir root_;
    QProcessEnvironment env_;
    std::unique_ptr<QProcess> bus_;
    std::unique_ptr<QProcess> daemon_;
};

struct ProbeResult {
    QString error;  // empty on success
    double to_app_s = 0;
    double to_window_s = 0;
    double to_data_s = 0;
    double to_frame_s = 0;
    double rss_mib = 0;
    double hwm_mib = 0;
    int popular = 0;
    int recent = 0;
    int categories = 0;
    bool connected = false;
};

// One start of the program, from just before the spawn to the probe's report.
ProbeResult start_program(const QProcessEnvironment& env) {
    ProbeResult result;
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.setWorkingDirectory(env.value(QStringLiteral("HOME")));
    probe.setProgram(QStringLiteral(VOREL_STARTUP_PROBE));
    const std::int64_t spawned_ns = monotonic_ns();
    probe.start();
    if (!probe.waitForFinished(kProbeTimeoutMs)) {
        probe.kill();
        probe.waitForFinished();
        result.error = QStringLiteral("the probe did not finish");
        return result;
    }
    const QString out = QString::fromUtf8(probe.readAllStandardOutput());
    const QString err = QString::fromUtf8(probe.readAllStandardError());
    const qsizetype at = out.indexOf(QStringLiteral("home-filled "));
    if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0 || at < 0) {
        result.error = QStringLiteral("the probe failed (exit %1): %2%3")
                           .arg(probe.exitCode())
                           .arg(out, err.right(2000));
        return result;
    }
    std::map<QString, qint64> values;
    const QString line = out.mid(at).section(QLatin1Char('\n'), 0, 0);
    for (const QString& field : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const qsizetype eq = field.indexOf(QLatin1Char('='));
        if (eq > 0)
            values[field.left(eq)] = field.mid(eq + 1).toLongLong();
    }
    const auto since_spawn = [&](const char* key) {
        return static_cast<double>(values[QString::fromLatin1(key)] - spawned_ns) / 1e9;
    };
    result.to_app_s = since_spawn("app_ns");
    result.to_window_s = since_spawn("window_ns");
    result.to_data_s = since_spawn("data_ns");
    result.to_frame_s = since_spawn("frame_ns");
    result.rss_mib = static_cast<double>(values[QStringLiteral("rss_kib")]) / 1024.0;
    result.hwm_mib = static_cast<double>(values[QStringLiteral("hwm_kib")]) / 1024.0;
    result.popular = static_cast<int>(values[QStringLiteral("popular")]);
    result.recent = static_cast<int>(values[QStringLiteral("recent")]);
    result.categories = static_cast<int>(values[QStringLiteral("categories")]);
    result.connected = values[QStringLiteral("connected")] == 1;
    return result;
}

// A start that did not show what this case must show: the catalogue on the home page, and the
// daemon connected exactly when one runs.
QString wrong_outcome(const ProbeResult& result, Daemon daemon) {
    if (!result.error.isEmpty())
        return result.error;
    if (result.popular <= 0 || result.recent <= 0 || result.categories != 9)
        return QStringLiteral("the home page was not filled from the catalogue");
    if (result.connected != (daemon == Daemon::Running))
        return QStringLiteral("the daemon connection was not as set up");
    if (result.to_app_s <= 0 || result.to_window_s < result.to_app_s ||
        result.to_data_s < result.to_window_s || result.to_frame_s < result.to_data_s)
        return QStringLiteral("the probe's times do not add up");
    return {};
}

void BM_FrontendStartToHomeFilled(benchmark::State& state, Catalogue catalogue, Daemon daemon) {
    Session session;
    if (const QString error = session.start(catalogue, daemon); !error.isEmpty()) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    const ProbeResult first = start_program(session.environment());
    if (const QString error = wrong_outcome(first, daemon); !error.isEmpty()) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }

    double app_s = 0;
    double window_s = 0;
    double data_s = 0;
    double rss_mib = 0;
    double hwm_mib = 0;
    for (auto _ : state) {
        const ProbeResult result = start_program(session.environment());
        if (const QString error = wrong_outcome(result, daemon); !error.isEmpty()) {
            state.SkipWithError(error.toStdString().c_str());
            break;
        }
        state.SetIterationTime(result.to_frame_s);
        app_s += result.to_app_s;
        window_s += result.to_window_s;
        data_s += result.to_data_s;
        rss_mib += result.rss_mib;
        hwm_mib += result.hwm_mib;
    }
    using benchmark::Counter;
    state.counters["app_ms"] = Counter(app_s * 1000, Counter::kAvgIterations);
    state.counters["window_ms"] = Counter(window_s * 1000, Counter::kAvgIterations);
    state.counters["data_ms"] = Counter(data_s * 1000, Counter::kAvgIterations);
    state.counters["rss_MiB"] = Counter(rss_mib, Counter::kAvgIterations);
    state.counters["hwm_MiB"] = Counter(hwm_mib, Counter::kAvgIterations);
    state.SetLabel(std::to_string(first.popular) + " popular, " + std::to_string(first.recent) +
                   " recent, " + (first.connected ? "daemon connected" : "no daemon"));
}

BENCHMARK_CAPTURE(BM_FrontendStartToHomeFilled, demo_daemon, Catalogue::Demo, Daemon::Running)
    ->UseManualTime()
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FrontendStartToHomeFilled, solus_daemon, Catalogue::Solus, Daemon::Running)
    ->UseManualTime()
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FrontendStartToHomeFilled, solus_nodaemon, Catalogue::Solus, Daemon::Absent)
    ->UseManualTime()
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
