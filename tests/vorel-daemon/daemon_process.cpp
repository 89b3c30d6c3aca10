/*
 * Starts one daemon process in a private temporary folder and lets a test read its output, signal
 * it and read the scripted sources' call log. The constructor prepares everything before starting:
 * a shell script named flatpak in bin, the environment (PATH, HOME, call log and Lutris URLs), and
 * for scripted runs the script file and the other binary. It throws when no binary path is given
 * or the process fails to start. Output reaches out_ and err_ only through drain, which output,
 * errors, wait_for_exit and kill_hard call, so text accumulates across reads.
 */
#include "tests/vorel-daemon/daemon_process.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <csignal>
#include <stdexcept>

namespace vorel::test {

DaemonProcess::DaemonProcess(Options options) {
    QString bin_dir = dir_.filePath(QStringLiteral("bin"));
    QDir().mkpath(bin_dir);
    if (options.flatpak_exit >= 0) {
        QFile flatpak(bin_dir + QStringLiteral("/flatpak"));
        flatpak.open(QIODevice::WriteOnly);
        // The script prints its arguments on standard output and exits with flatpak_exit.
        flatpak.write(QStringLiteral("#!/bin/sh\necho \"stand-in flatpak $*\"\nexit %1\n")
                          .arg(options.flatpak_exit)
                          .toUtf8());
        flatpak.close();
        flatpak.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                               QFileDevice::ExeOwner);
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Only the stand-in directory and the basic system folders: no real flatpak is ever run.
    QStringList path = QStringList{bin_dir} + options.extra_path;
    // The system folders are added only when the flatpak script exists; with a negative
    // flatpak_exit, PATH holds just bin_dir and extra_path.
    if (options.flatpak_exit >= 0)
        path << QStringLiteral("/usr/bin") << QStringLiteral("/bin");
    env.insert(QStringLiteral("PATH"), path.join(QLatin1Char(':')));
    env.insert(QStringLiteral("NO_COLOR"), QStringLiteral("1"));
    // Whatever VOREL_LOG the test runner has does not reach the daemon.
    env.remove(QStringLiteral("VOREL_LOG"));
    env.insert(QStringLiteral("HOME"), dir_.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("VOREL_TEST_CALL_LOG"), dir_.filePath(QStringLiteral("calls")));
    // The Lutris catalogue's services: nothing answers there unless a test serves them.
    env.insert(QStringLiteral("VOREL_LUTRIS_URL"), QStringLiteral("http://127.0.0.1:9"));
    env.insert(QStringLiteral("VOREL_LUTRIS_LIST_URL"), QStringLiteral("http://127.0.0.1:9"));
    QString program = qEnvironmentVariable("VOREL_DAEMON_BIN");
    if (options.scripted) {
        program = qEnvironmentVariable("VOREL_DAEMON_TESTPROVIDERS_BIN");
        QFile script(dir_.filePath(QStringLiteral("script.json")));
        script.open(QIODevice::WriteOnly);
        script.write(QByteArray::fromStdString(options.script.dump()));
        script.close();
        env.insert(QStringLiteral("VOREL_TEST_PROVIDERS"), script.fileName());
    }
    // Applied after the defaults, so a test can override any of them, NO_COLOR included.
    for (const QString& key : options.extra_env.keys())
        env.insert(key, options.extra_env.value(key));
    // Checked after the scripted branch has picked its binary, since either variable may be the
    // one that is missing.
    if (program.isEmpty())
        throw std::runtime_error("daemon binary not given in the environment");
    process_.setProcessEnvironment(env);
    process_.setProgram(program);
    process_.start();
    if (!process_.waitForStarted(10000))
        throw std::runtime_error("cannot start the daemon");
}

DaemonProcess::~DaemonProcess() {
    // A daemon still running at destruction is killed, and the wait is bounded to 5 s.
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

void DaemonProcess::drain() {
    out_ += QString::fromUtf8(process_.readAllStandardOutput());
    err_ += QString::fromUtf8(process_.readAllStandardError());
}

QString DaemonProcess::output() {
    drain();
    return out_;
}

QString DaemonProcess::errors() {
    drain();
    return err_;
}

// Each round checks the output, stops when the process has ended, and otherwise runs this
// process's events for 20 ms, so the test's own bus traffic keeps flowing, before waiting up to 20
// ms for more output.
bool DaemonProcess::wait_for_output(const QString& text, int timeout_ms) {
    QDeadlineTimer deadline(timeout_ms);
    while (!deadline.hasExpired()) {
        if (output().contains(text))
            return true;
        // Once the process has ended no more output can come, so one last check decides.
        if (process_.state() == QProcess::NotRunning)
            return output().contains(text);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        process_.waitForReadyRead(20);
    }
    return output().contains(text);
}

bool DaemonProcess::wait_until_serving(int timeout_ms) {
    return wait_for_output(QStringLiteral("Vorel daemon running. Press Ctrl+C to stop."),
                           timeout_ms);
}

bool DaemonProcess::wait_for_exit(int timeout_ms) {
    // A process that is not running is not waited on; drain runs in both cases so the final output
    // is kept.
    bool done = process_.state() == QProcess::NotRunning || process_.waitForFinished(timeout_ms);
    drain();
    return done;
}

void DaemonProcess::interrupt() {
    ::kill(static_cast<pid_t>(process_.processId()), SIGINT);
}

void DaemonProcess::kill_hard() {
    if (process_.state() == QProcess::NotRunning)
        return;
    ::kill(static_cast<pid_t>(process_.processId()), SIGKILL);
    // A timeout of -1 waits without limit, which SIGKILL makes short.
    process_.waitForFinished(-1);
    drain();
}

QStringList DaemonProcess::calls() const {
    QFile file(dir_.filePath(QStringLiteral("calls")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A missing call log, as when no scripted source has written yet, gives an empty list.
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

}  // namespace vorel::test
