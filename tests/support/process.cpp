#include "tests/support/process.h"

#include <QProcess>

namespace vorel::test {

RunResult run(const QString& program, const QStringList& args, int timeout_ms) {
    QProcess p;
    p.start(program, args);
    RunResult r;
    if (!p.waitForStarted(30000)) {
        r.err = QStringLiteral("cannot start %1").arg(program);
        return r;
    }
    p.closeWriteChannel();
    if (!p.waitForFinished(timeout_ms)) {
        p.kill();
        p.waitForFinished(5000);
        r.err = QStringLiteral("timed out: %1").arg(program);
        r.crashed = true;
        return r;
    }
    r.exit_code = p.exitCode();
    r.crashed = p.exitStatus() == QProcess::CrashExit;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QString source_path(const QString& relative) {
    QString root = qEnvironmentVariable("VOREL_SOURCE_DIR");
    if (root.isEmpty()) root = QStringLiteral(".");
    return root + '/' + relative;
}

RunResult make_flatpak_repo(const QString& dir, const QStringList& options) {
    return run(source_path(QStringLiteral("tests/fixtures/flatpak/make-repo")),
               QStringList{dir} + options, 600000);
}

}  // namespace vorel::test
