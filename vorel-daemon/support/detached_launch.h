#pragma once

#include <QCoroTask>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "libvorel/result.h"

namespace vorel::daemon::providers {

// How a launched program ended.
struct ProgramExit {
    bool success = false;  // exited with status 0
};

// Starts `program` (looked up in PATH) with `args`, inheriting standard input, output and error,
// in a session of its own with default signal handling: it outlives the daemon and a Ctrl+C meant
// for the daemon does not reach it. Holds no thread while it runs; finishes when the program
// exits, or at once with the system's error text when it cannot be started. It runs in
// `working_dir` when given, else in the daemon's own.
QCoro::Task<Expected<ProgramExit, std::string>> launch_and_wait(
    std::string program, std::vector<std::string> args,
    std::optional<std::filesystem::path> working_dir = std::nullopt);

}  // namespace vorel::daemon::providers
