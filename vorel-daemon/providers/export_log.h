#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorel::daemon::providers {

// What the install script reported in "exported.log": the package manager's name for the package
// ("pkgname:" line) and the desktop entries ("app:") and commands ("bin:") it exported, in order.
struct ExportLog {
    std::string reported_name;
    std::vector<std::string> apps;
    std::vector<std::string> bins;
};

// Reads the log; the reported name starts as `guessed_name` and a later "pkgname:" line replaces
// an earlier one. The container writes this file, so a name that is not a safe name
// (is_safe_name) is ignored; an empty name is kept (an empty package name stays empty, an empty
// entry is never used as a path).
ExportLog read_export_log(std::string_view text, std::string guessed_name);

}  // namespace vorel::daemon::providers
