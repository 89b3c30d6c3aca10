#pragma once

#include <QCoroTask>
#include <optional>
#include <string>
#include <vector>

namespace vorel::daemon::providers {

// Runs `program` (looked up in PATH) with `args` and no input, and returns its standard output
// once it has ended, whatever its exit status; its error output is read and dropped. Nothing when
// it cannot be started. Holds no thread while it runs.
QCoro::Task<std::optional<std::string>> run_capturing_output(std::string program,
                                                             std::vector<std::string> args);

}  // namespace vorel::daemon::providers
