#include "vorel-daemon/support/detached_launch.h"

#include "vorel-daemon/support/child_run.h"

namespace vorel::daemon::providers {

QCoro::Task<Expected<ProgramExit, std::string>> launch_and_wait(
    std::string program, std::vector<std::string> args,
    std::optional<std::filesystem::path> working_dir) {
    ChildRun run;
    run.program = std::move(program);
    run.args = std::move(args);
    run.working_dir = std::move(working_dir);
    run.new_session = true;
    const ChildOutcome outcome = co_await run_child(std::move(run));
    if (!outcome.started)
        co_return outcome.error;
    co_return ProgramExit{outcome.exited_with(0)};
}

}  // namespace vorel::daemon::providers
