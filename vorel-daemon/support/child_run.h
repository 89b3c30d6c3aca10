#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "vorel-daemon/providers/cancel_handle.h"

namespace vorel::daemon::providers {

// One run of an outside program, without a shell.
struct ChildRun {
    std::string program;  // a path, or a name looked up in PATH
    std::vector<std::string> args;
    std::optional<std::filesystem::path> working_dir;  // none: the daemon's own
    bool discard_output = false;  // standard output and error to /dev/null instead of inherited
    bool null_input = false;      // standard input from /dev/null instead of inherited
    // In a session of its own: it outlives the daemon and a Ctrl+C meant for the daemon does not
    // reach it.
    bool new_session = false;
    // When cancelled, the child is killed (SIGKILL) and the run ends as soon as it has exited.
    std::optional<CancelHandle> stop;
    // A child still running after this long is killed (SIGKILL) the same way; none: no limit.
    std::optional<std::chrono::milliseconds> time_limit;
    // In a process group of its own, so that a kill reaches the processes it started too.
    bool own_process_group = false;
    // Standard output and error captured into the outcome instead of inherited. They are read
    // while it runs; once it has exited, what the pipes still hold is read but no more awaited
    // (a program it started may keep them open).
    bool capture_output = false;
    // Finished as soon as the program has started (an application launched for the user: nothing
    // waits for it). Its exit is still collected, so that it does not linger as a zombie.
    bool detach = false;
};

// How the run ended: not started (with the system's reason), or the wait status.
struct ChildOutcome {
    bool started = false;
    std::string error;           // the system's text of a failed start
    int error_number = 0;        // and its error number
    int status = 0;              // the wait status; nothing for a detached run
    bool timed_out = false;      // killed at the time limit
    QByteArray standard_output;  // with capture_output
    QByteArray standard_error;
    bool exited_with(int code) const;
    bool exited_normally() const;  // not ended by a signal
    // The exit status, or the signal that ended it.
    int exit_code() const;
};

// Starts the program and finishes when it has exited; the event loop stays free meanwhile.
// Standard input is inherited; signal dispositions and mask are reset for the child.
QCoro::Task<ChildOutcome> run_child(ChildRun run);

}  // namespace vorel::daemon::providers
