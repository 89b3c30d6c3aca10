#include "vorel-daemon/appstream_refresh.h"

#include <spawn.h>
#include <sys/wait.h>
#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <cerrno>
#include <cstring>
#include <string>

#include "vorel-daemon/blocking_pool.h"
#include "vorel-daemon/logging.h"

extern char** environ;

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

struct Outcome {
    int error = 0;  // errno of a failed start or wait
    int status = 0;
};

Outcome run_and_wait() {
    char arg0[] = "flatpak";
    char arg1[] = "update";
    char arg2[] = "--appstream";
    char* argv[] = {arg0, arg1, arg2, nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "flatpak", nullptr, nullptr, argv, environ);
    if (rc != 0)
        return {rc, 0};
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return {errno, 0};
    }
    return {0, status};
}

}  // namespace

QCoro::Task<> refresh_appstream_data() {
    auto log = logger("vorel_daemon::daemon");
    log->info("Refreshing AppStream data...");
    Outcome outcome = co_await QtConcurrent::run(&blocking_pool(), run_and_wait);
    if (outcome.error != 0) {
        log->warn("Failed to run flatpak update --appstream: {}", std::strerror(outcome.error));
    } else if (WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) {
        log->info("AppStream data refreshed");
    } else {
        log->warn("flatpak update --appstream exited with {}", status_text(outcome.status));
    }
}

}  // namespace vorel::daemon
