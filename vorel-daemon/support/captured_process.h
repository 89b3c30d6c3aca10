#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <string>
#include <vector>

#include "libvorel/result.h"

namespace vorel::daemon::providers {

// How a program run by run_captured ended, with everything it wrote.
struct CapturedExit {
    bool exited_normally = false;  // false when a signal ended it
    int exit_code = -1;
    QByteArray standard_output;
    QByteArray standard_error;
    bool success() const { return exited_normally && exit_code == 0; }
};

// Runs `program` (looked up in PATH, no shell) with `args`, an empty standard input and both
// output streams captured, and finishes when it has exited; there is no time limit. The child
// runs in a session of its own, so a Ctrl+C meant for the daemon does not reach it, and it keeps
// running if the daemon ends first. The error is the system's text when the program cannot be
// started.
QCoro::Task<Expected<CapturedExit, std::string>> run_captured(std::string program,
                                                              std::vector<std::string> args);

}  // namespace vorel::daemon::providers
