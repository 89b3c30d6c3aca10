#include "vorel-daemon/support/captured_process.h"

#include <unistd.h>
#include <QProcess>
#include <csignal>

#include "vorel-daemon/async_event.h"

namespace vorel::daemon::providers {

QCoro::Task<Expected<CapturedExit, std::string>> run_captured(std::string program,
                                                              std::vector<std::string> args) {
    QStringList arguments;
    for (const auto& a : args)
        arguments << QString::fromStdString(a);
    QProcess process;
    process.setProgram(QString::fromStdString(program));
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setChildProcessModifier([] {
        // Only async-signal-safe calls here: this runs between fork and exec.
        ::setsid();
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
    });
    // Started, or failed to start; then ended. A program that cannot be started never emits
    // `started` or `finished`, only errorOccurred(FailedToStart).
    AsyncEvent settled;
    AsyncEvent ended;
    bool failed_to_start = false;
    QObject::connect(&process, &QProcess::started, &process, [&settled] { settled.set(); });
    QObject::connect(&process, &QProcess::errorOccurred, &process,
                     [&](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return;
                         failed_to_start = true;
                         settled.set();
                         ended.set();
                     });
    QObject::connect(&process, &QProcess::finished, &process, [&settled, &ended] {
        settled.set();
        ended.set();
    });
    process.start();
    co_await settled;
    if (failed_to_start)
        co_return process.errorString().toStdString();
    co_await ended;
    CapturedExit exit;
    exit.exited_normally = process.exitStatus() == QProcess::NormalExit;
    exit.exit_code = process.exitCode();
    exit.standard_output = process.readAllStandardOutput();
    exit.standard_error = process.readAllStandardError();
    co_return exit;
}

}  // namespace vorel::daemon::providers
