#include "vorel-daemon/support/captured_process.h"

#include "vorel-daemon/support/child_run.h"

namespace vorel::daemon::providers {

QCoro::Task<Expected<CapturedExit, std::string>> run_captured(std::string program,
                                                              std::vector<std::string> args) {
    ChildRun run;
    run.program = std::move(program);
    run.args = std::move(args);
    run.null_input = true;
    run.new_session = true;
    run.capture_output = true;
    ChildOutcome outcome = co_await run_child(std::move(run));
    // The form in which this failure has always been reported.
    if (!outcome.started)
        co_return "execvp: " + outcome.error;
    CapturedExit exit;
    exit.exited_normally = outcome.exited_normally();
    exit.exit_code = outcome.exit_code();
    exit.standard_output = std::move(outcome.standard_output);
    exit.standard_error = std::move(outcome.standard_error);
    co_return exit;
}

}  // namespace vorel::daemon::providers
