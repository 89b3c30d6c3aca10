/*
 * Test helpers that run the flatpak command and the fixture builder. Any failure becomes a
 * non-fatal gtest failure that carries the captured output, and the helper still returns so the
 * test goes on. ProgressLog keeps what its receiver reports in state held by shared_ptr.
 * spin_until pumps the Qt event loop so queued deliveries can run while a test waits.
 */
#include "tests/vorel-daemon/flatpak/flatpak_env.h"

#include <QDeadlineTimer>
#include <QThread>

namespace vorel::test {

QString flatpak_ok(const QStringList& args) {
    const RunResult r = run(QStringLiteral("flatpak"), args);
    EXPECT_TRUE(r.ok()) << "flatpak " << args.join(' ').toStdString() << "\n"
                        << r.out.toStdString() << r.err.toStdString();
    return r.out;
}

QString flatpak_user_apps() {
    return flatpak_ok({"--user", "list", "--app", "--columns=application,version,origin"});
}

QString build_fixture(const TempEnv& env, const QStringList& options, const QString& name) {
    const QString dir = env.root() + '/' + name;
    const RunResult r = make_flatpak_repo(dir, options);
    EXPECT_TRUE(r.ok()) << r.out.toStdString() << r.err.toStdString();
    return dir;
}

void add_remote(const QString& name, const QString& url, bool system) {
    const QString where = system ? QStringLiteral("--system") : QStringLiteral("--user");
    flatpak_ok({where, "remote-add", "--no-gpg-verify", name, url});
    flatpak_ok({where, "update", "--appstream", name});
}

// values_ and closed_ are declared before receiver_, so they already exist when the lambdas copy
// their shared pointers. The callbacks hold those copies, not this.
ProgressLog::ProgressLog()
    : receiver_(std::make_unique<daemon::providers::ProgressReceiver>(
          QCoreApplication::instance(),
          [values = values_](std::uint8_t v) { values->push_back(v); },
          [closed = closed_] { *closed = true; })) {}

bool spin_until(const std::function<bool()>& done, int timeout_ms) {
    QDeadlineTimer deadline(timeout_ms);
    // done is asked once more after the loop, so a condition met during the last pass still
    // counts.
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
    return done();
}

}  // namespace vorel::test
