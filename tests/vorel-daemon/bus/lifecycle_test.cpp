// The daemon program's start-up, log and exit statuses.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QRegularExpression>

#include "libvorel/bus_names.h"
#include "tests/vorel-daemon/daemon_test.h"

namespace vorel::test {
namespace {

// LifecycleTest gives DaemonTest two helpers: one builds launch options with extra environment
// variables, and one reduces the captured output to log lines that can be compared exactly.
class LifecycleTest : public DaemonTest {
protected:
    // Each (name, value) pair is read as Latin-1 and inserted into extra_env. A pair with an empty
    // value, such as {"DISPLAY", ""}, is still inserted. flatpak_exit is passed through unchanged
    // and defaults to 0.
    static DaemonProcess::Options with_env(
        std::initializer_list<std::pair<const char*, const char*>> vars, int flatpak_exit = 0) {
        DaemonProcess::Options options;
        options.flatpak_exit = flatpak_exit;
        for (const auto& [k, v] : vars)
            options.extra_env.insert(QString::fromLatin1(k), QString::fromLatin1(v));
        return options;
    }
    // The messages of the log, without time stamps ("LEVEL target: message").
    QStringList messages() {
        QStringList out;
        // The pattern is static, so it is compiled once for all calls. It requires a stamp of the
        // form YYYY-MM-DDTHH:MM:SS.ffffffZ with exactly six fractional digits, then one or more
        // spaces, a level, a target that ends at ": ", and the message. Output lines without this
        // shape are dropped.
        static const QRegularExpression line(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{6}Z "
                           "+(TRACE|DEBUG|INFO|WARN|ERROR) (\\S+): (.*)$"));
        // Empty pieces are skipped, so a trailing newline in the output adds no entry.
        for (const QString& l : daemon_->output().split('\n', Qt::SkipEmptyParts)) {
            auto m = line.match(l);
            if (m.hasMatch())
                out << m.captured(1) + ' ' + m.captured(2) + ": " + m.captured(3);
        }
        return out;
    }
};

TEST_F(LifecycleTest, StartUpWritesItsLinesInOrderAndTakesTheNameLast) {
    start();
    const QStringList expected = {
        "INFO vorel_daemon: Vorel Communication Daemon (VCD) starting",
        "INFO vorel_daemon::daemon: Refreshing AppStream data...",
        "INFO vorel_daemon::daemon: AppStream data refreshed",
        "INFO vorel_daemon::daemon: Pre-warming package cache...",
        "INFO vorel_daemon::providers::lutris: Fetching Lutris catalog",
        "INFO vorel_daemon::daemon: Package cache ready",
        "INFO vorel_daemon::daemon: Starting Vorel Communication Daemon",
        "INFO vorel_daemon::daemon: D-Bus service registered at org.vorel.VorelDaemon1",
        "INFO vorel_daemon::daemon: Vorel daemon running. Press Ctrl+C to stop.",
        "INFO vorel_daemon::daemon: Scanning AppImages directory...",
        "INFO vorel_daemon::providers::appimage: Watching \"" + daemon_->path("home") +
            "/.appimages\" for AppImages",
    };
    // The last expected line is awaited before comparing, because output arrives while the test
    // runs. Comparing earlier could see a shorter list.
    ASSERT_TRUE(daemon_->wait_for_output(QStringLiteral("for AppImages")));
    // The whole filtered log is compared, so any extra, missing or reordered line at any level
    // fails the test. The raw output is printed when it does.
    EXPECT_EQ(messages(), expected) << daemon_->output().toStdString();
    // The refresh's own output shows among the daemon's lines.
    EXPECT_TRUE(daemon_->output().contains(QLatin1String("stand-in flatpak update --appstream")));
    EXPECT_TRUE(QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QString::fromLatin1(vorel::kBusName)));
}

// The case with exit 1 expects the exit-status warning, and the case with -1 expects the
// failure-to-run warning. Both expect the daemon to keep serving and to exit with 0.
TEST_F(LifecycleTest, AFailedAppStreamRefreshIsOnlyLogged) {
    struct Case {
        int flatpak_exit;
        const char* line;
    };
    const Case cases[] = {
        {1, "WARN vorel_daemon::daemon: flatpak update --appstream exited with exit status: 1"},
        {-1,
         "WARN vorel_daemon::daemon: Failed to run flatpak update --appstream: No such file or "
         "directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Assigning daemon_ replaces the previous case's process. Each iteration waits for exit
        // first, so the bus name is free again.
        daemon_ = std::make_unique<DaemonProcess>(with_env({}, c.flatpak_exit));
        ASSERT_TRUE(daemon_->wait_until_serving()) << daemon_->output().toStdString();
        EXPECT_TRUE(messages().contains(QString::fromLatin1(c.line)))
            << daemon_->output().toStdString();
        BusClient client(QDBusConnection::sessionBus());
        // A call is still answered after the failed refresh, which shows the failure did not stop
        // the daemon.
        EXPECT_EQ(client.call_text(QStringLiteral("ListInstalled")), QStringLiteral("[]"));
        daemon_->interrupt();
        ASSERT_TRUE(daemon_->wait_for_exit());
        EXPECT_EQ(daemon_->exit_code(), 0);
    }
}

TEST_F(LifecycleTest, WithoutASessionBusTheDaemonEndsWithStatusOne) {
    // The bus address points at a path that does not exist, and DISPLAY is inserted with an empty
    // value.
    daemon_ = std::make_unique<DaemonProcess>(with_env(
        {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vorel-test-bus"}, {"DISPLAY", ""}}));
    ASSERT_TRUE(daemon_->wait_for_exit());
    EXPECT_FALSE(daemon_->crashed());
    EXPECT_EQ(daemon_->exit_code(), 1);
    EXPECT_TRUE(daemon_->errors().startsWith(QLatin1String("Error: ")))
        << daemon_->errors().toStdString();
    // The cache is warmed before the bus is reached, so "Package cache ready" is logged. The
    // registration and shutdown lines must not appear.
    EXPECT_TRUE(daemon_->output().contains(QLatin1String("Package cache ready")));
    EXPECT_FALSE(daemon_->output().contains(QLatin1String("D-Bus service registered")));
    EXPECT_FALSE(daemon_->output().contains(QLatin1String("Shutting down")));
}

// While the first daemon holds the name, a second daemon started with default options must exit
// with status 1 and an "Error: " message.
TEST_F(LifecycleTest, ANameThatIsAlreadyOwnedEndsTheSecondDaemon) {
    start();
    DaemonProcess second;
    ASSERT_TRUE(second.wait_for_exit());
    EXPECT_EQ(second.exit_code(), 1);
    EXPECT_TRUE(second.errors().startsWith(QLatin1String("Error: ")));
}

TEST_F(LifecycleTest, AnInterruptCancelsWhatRunsAndEndsWithStatusZero) {
    // The script makes installing org.slow.App hang forever. org.quick.App has no entry, so
    // installing it succeeds at once.
    start_scripted({{"flatpak", {{"install", {{"org.slow.App", {{"hang", true}}}}}}}});
    QString finished =
        client_->call_text(QStringLiteral("InstallPackage"), {QStringLiteral("org.quick.App")});
    // The quick install is awaited first, so only the hanging transaction is running when the
    // interrupt arrives.
    ASSERT_TRUE(client_->wait_finished(finished));
    QString running =
        client_->call_text(QStringLiteral("InstallPackage"), {QStringLiteral("org.slow.App")});
    // Waiting for any signal about the slow transaction ensures it has started before the
    // interrupt.
    ASSERT_TRUE(client_->wait_until([&] { return !client_->signals_for(running).empty(); }));

    daemon_->interrupt();
    ASSERT_TRUE(daemon_->wait_for_exit());
    EXPECT_FALSE(daemon_->crashed());
    EXPECT_EQ(daemon_->exit_code(), 0) << daemon_->errors().toStdString();
    QStringList log = messages();
    ASSERT_GE(log.size(), 2);
    // log.mid(size - 2) takes exactly the last two lines, which is why at least two are asserted
    // above. They must be the cancel line followed by the shutdown line.
    EXPECT_EQ(log.mid(log.size() - 2),
              (QStringList{"INFO vorel_daemon::daemon: Cancelling all running transactions...",
                           "INFO vorel_daemon::daemon: Shutting down Vorel daemon"}));
    EXPECT_TRUE(daemon_->errors().isEmpty()) << daemon_->errors().toStdString();
}

TEST_F(LifecycleTest, TheLogFilterNeverSilencesInfoByAccident) {
    struct Case {
        const char* filter;  // nullptr: unset
        bool info_shown;
    };
    const Case cases[] = {{nullptr, true},          {"info", true},  {"debug", true},
                          {"verbose-please", true}, {"warn", false}, {"ERROR", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter ? c.filter : "(unset)");
        // Every case uses flatpak_exit 1, so the refresh logs a WARN line. One run can then check
        // whether both INFO and WARN lines are shown.
        auto options = c.filter ? with_env({{"VOREL_LOG", c.filter}}, 1) : with_env({}, 1);
        daemon_ = std::make_unique<DaemonProcess>(options);
        BusClient client(QDBusConnection::sessionBus());
        // The wait is allowed 30000 ms. When the filter hides INFO, there is no log line to wait
        // on, so the bus name is watched instead.
        ASSERT_TRUE(client.wait_until(
            [&] {
                return QDBusConnection::sessionBus().interface()->isServiceRegistered(
                    QString::fromLatin1(vorel::kBusName));
            },
            30000));
        // The name can show on the bus before the lines before it have been read from the pipe:
        // wait for the last line the filter lets through, if any.
        if (c.info_shown)
            daemon_->wait_for_output(QStringLiteral("Vorel daemon running. Press Ctrl+C to stop."));
        else if (std::string_view(c.filter) == "warn")
            daemon_->wait_for_output(QStringLiteral("flatpak update --appstream exited with"));
        QStringList log = messages();
        EXPECT_EQ(log.contains(QLatin1String("INFO vorel_daemon::daemon: Package cache ready")),
                  c.info_shown);
        bool warn_shown = log.contains(QLatin1String(
            "WARN vorel_daemon::daemon: flatpak update --appstream exited with exit status: 1"));
        // WARN is expected unless the filter is exactly "ERROR". When the filter is unset,
        // c.filter is null, so "" is compared instead.
        EXPECT_EQ(warn_shown, std::string_view(c.filter ? c.filter : "") != "ERROR");
        daemon_->interrupt();
        ASSERT_TRUE(daemon_->wait_for_exit());
        // Waiting until the name leaves the bus lets the next case's daemon register it.
        ASSERT_TRUE(client.wait_until([&] {
            return !QDBusConnection::sessionBus().interface()->isServiceRegistered(
                QString::fromLatin1(vorel::kBusName));
        }));
    }
}

TEST_F(LifecycleTest, ColourCodesUnlessNoColorIsSet) {
    for (const char* no_color : {"", "1"}) {
        SCOPED_TRACE(no_color);
        daemon_ = std::make_unique<DaemonProcess>(with_env({{"NO_COLOR", no_color}}));
        ASSERT_TRUE(daemon_->wait_until_serving());
        // The test looks for ESC followed by '['. *no_color == '\0' is true only for the empty
        // value, which must still give colour codes, while "1" must give none.
        EXPECT_EQ(daemon_->output().contains(QLatin1String("\x1b[")), *no_color == '\0');
        daemon_->interrupt();
        ASSERT_TRUE(daemon_->wait_for_exit());
    }
}

}  // namespace
}  // namespace vorel::test
