// The controller against the real vorel-daemon on a private bus, installing and removing an
// application of the Flatpak fixture repository in a throw-away home.

#include <QProcess>

#include "tests/support/process.h"
#include "tests/vorel-frontend/controller_fixture.h"
#include "vorel-frontend/bus/daemon_session.h"
#include "vorel-frontend/pages/downloads/downloads_page.h"
#include "vorel-frontend/pages/list/list_page.h"

namespace vorel::test {
namespace {

using frontend::PackageItem;
using frontend::SharedList;
using frontend::TrackedState;

// The daemon runs as a child process. TearDown drops the window and controller state before
// stopping it, asks it to terminate, and kills it only if it has not exited within 20 s.
class RealDaemon : public ControllerTest {
protected:
    void TearDown() override {
        window.reset();
        state = {};
        if (daemon_process_.state() != QProcess::NotRunning) {
            daemon_process_.terminate();
            if (!daemon_process_.waitForFinished(20000))
                daemon_process_.kill();
            daemon_process_.waitForFinished(5000);
        }
    }

    // The fixture as the user remote "test", then the daemon; false when the daemon does not
    // take its name.
    bool start_daemon() {
        const QString dir = env.root() + "/fixture";
        const RunResult repo = make_flatpak_repo(dir);
        EXPECT_TRUE(repo.ok()) << repo.err.toStdString();
        for (const QStringList& args : {QStringList{"--user", "remote-add", "--no-gpg-verify",
                                                    "test", "file://" + dir + "/repo"},
                                        QStringList{"--user", "update", "--appstream", "test"}}) {
            const RunResult r = run("flatpak", args);
            EXPECT_TRUE(r.ok()) << r.err.toStdString();
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The daemon gets a fixed PATH of system directories instead of the test's own.
        environment.insert("PATH", "/usr/bin:/bin");
        daemon_process_.setProcessEnvironment(environment);
        daemon_process_.setProcessChannelMode(QProcess::ForwardedChannels);
        // The daemon binary is taken from VOREL_DAEMON_BIN. A missing or wrong value fails
        // waitForStarted, and the test is then skipped, not failed.
        daemon_process_.start(qEnvironmentVariable("VOREL_DAEMON_BIN"), {});
        if (!daemon_process_.waitForStarted(10000))
            return false;
        // A daemon that ends (one without a bus service yet) ends the wait at once.
        for (int waited = 0; waited < 120000; waited += 500) {
            if (wait_for_bus_name(QString::fromLatin1(kBusName), 500))
                return true;
            if (daemon_process_.state() == QProcess::NotRunning)
                return false;
        }
        return false;
    }

    QProcess daemon_process_;
};

// Install, remove and then a missing id, each followed through the tracked entry's states. The
// long limits allow for the real work the daemon does.
TEST_F(RealDaemon, InstallAndRemoveAFixtureApplication) {
    if (!start_daemon())
        GTEST_SKIP() << "vorel-daemon did not take its bus name";
    start(/*with_daemon=*/false);
    ASSERT_EQ(window->state().status_text.value(), "Connected to Vorel daemon.");
    const auto proxy = frontend::get_proxy(state.shared_proxy);
    ASSERT_TRUE(proxy);
    const auto found = QCoro::waitFor(proxy->search("org.test.Hello"));
    ASSERT_TRUE(found.ok());
    // A daemon without a Flatpak source cannot find the fixture, so the test is skipped.
    if (!found.value().contains("org.test.Hello"))
        GTEST_SKIP() << "this daemon has no Flatpak source yet: " << found.value().toStdString();

    window->state().current_page = PageId::Search;
    // A row for the app lets its installed flag be checked after the install and after the
    // removal.
    window->page<ListPage>().package_rows.set(
        SharedList<PackageItem>({row("org.test.Hello", "Hello", false)}));
    emit ui()->installRequested("org.test.Hello");
    ASSERT_TRUE(wait_until(
        [&] { return !entries().empty() && entries()[0].state != TrackedState::Pending; }, 30000));
    ASSERT_TRUE(wait_until([&] { return entries()[0].state != TrackedState::Running; }, 180000));
    EXPECT_EQ(entries()[0].state, TrackedState::Completed) << entries()[0].error.toStdString();
    ASSERT_TRUE(
        wait_until([&] { return window->state().status_text.value() == "Installed Hello."; }));
    EXPECT_TRUE(window->page<ListPage>().package_rows.rows().row(0)->installed);
    EXPECT_EQ(window->page<DownloadsPage>().completed_transactions.rows().row(0)->status,
              "completed");
    // The entry carries the id the daemon issued, expected to be 36 characters long.
    EXPECT_EQ(entries()[0].id.size(), 36);

    emit ui()->removeRequested("org.test.Hello");
    ASSERT_TRUE(wait_until(
        [&] {
            return entries().size() == 2 && entries()[1].state != TrackedState::Pending &&
                   entries()[1].state != TrackedState::Running;
        },
        180000));
    EXPECT_EQ(entries()[1].state, TrackedState::Completed) << entries()[1].error.toStdString();
    ASSERT_TRUE(
        wait_until([&] { return window->state().status_text.value() == "Removed Hello."; }));
    EXPECT_FALSE(window->page<ListPage>().package_rows.rows().row(0)->installed);

    // A package the daemon cannot find: the row shows the daemon's own message.
    emit ui()->installRequested("org.test.Nowhere");
    ASSERT_TRUE(wait_until(
        [&] { return entries().size() == 3 && entries()[2].state == TrackedState::Failed; },
        180000));
    EXPECT_FALSE(entries()[2].error.isEmpty());
    // The error must be the daemon's own text, not the message used when the daemon cannot be
    // reached.
    EXPECT_NE(entries()[2].error, "Failed to connect to daemon");
    ASSERT_TRUE(
        wait_until([&] { return window->state().status_text.value() == "Operation failed."; }));
}

}  // namespace
}  // namespace vorel::test
