#include "vorel-daemon/appstream_refresh.h"

#include <sys/wait.h>
#include <cstring>
#include <string>

#include "vorel-daemon/logging.h"
#include "vorel-daemon/support/child_run.h"

namespace vorel::daemon {

namespace {

// The exit status as the platform writes it: "exit status: 1", or "signal: 9 (SIGKILL)".
std::string status_text(int status) {
    if (WIFEXITED(status))
        return "exit status: " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        int sig = WTERMSIG(status);
        std::string text = "signal: " + std::to_string(sig);
        if (const char* abbrev = sigabbrev_np(sig))
            text += std::string(" (SIG") + abbrev + ")";
        if (WCOREDUMP(status))
            text += " (core dumped)";
        return text;
    }
    return "unknown status " + std::to_string(status);
}

}  // namespace

QCoro::Task<> refresh_appstream_data() {
    auto log = logger("vorel_daemon::daemon");
    log->info("Refreshing AppStream data...");
    // With the daemon's own standard streams, awaited without holding a thread.
    providers::ChildRun refresh;
    refresh.program = "flatpak";
    refresh.args = {"update", "--appstream"};
    const providers::ChildOutcome outcome = co_await providers::run_child(std::move(refresh));
    if (!outcome.started) {
        log->warn("Failed to run flatpak update --appstream: {}", outcome.error);
    } else if (outcome.exited_with(0)) {
        log->info("AppStream data refreshed");
    } else {
        log->warn("flatpak update --appstream exited with {}", status_text(outcome.status));
    }
}

}  // namespace vorel::daemon
