#include "vorel-daemon/providers/captured_run.h"

#include <QProcess>

#include "vorel-daemon/async_event.h"

namespace vorel::daemon::providers {

QCoro::Task<std::optional<std::string>> run_capturing_output(std::string program,
                                                             std::vector<std::string> args) {
    QStringList arguments;
    for (const auto& a : args)
        arguments << QString::fromStdString(a);
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProgram(QString::fromStdString(program));
    process.setArguments(arguments);

    // Ends on the exit, or at once when the program cannot be started (which reports no exit).
    AsyncEvent ended;
    bool failed_to_start = false;
    QObject::connect(&process, &QProcess::errorOccurred, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            failed_to_start = true;
            ended.set();
        }
    });
    QObject::connect(&process, &QProcess::finished, [&] { ended.set(); });
    process.start();
    co_await ended;
    if (failed_to_start)
        co_return std::nullopt;
    co_return process.readAllStandardOutput().toStdString();
}

}  // namespace vorel::daemon::providers
