#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorel::daemon::providers {

// What the install script reported in "exported.log": the package manager's name for the package
// ("pkgname:" line) and the desktop entries ("app:") and commands ("bin:") it exported, in order.
struct ExportLog {
    std::string reported_name;
    // The container named the package with a name that cannot be used; `reported_name` is empty.
    bool name_unknown = false;
    std::vector<std::string> apps;
    std::vector<std::string> bins;
    // The package manager put the package in: a "pkgname:" line is there.
    bool installed = false;
    // The name the package manager was about to install the package under ("installing:" line,
    // written before it started): empty when it never started, or the name is not safe.
    std::string installing;
    // The script came to its end: a "done" line.
    bool finished = false;
    // The package went in, but its exports were not made ("unexported:" line).
    bool unexported = false;
    // Why, the word after "unexported:": "busy" (or none, from scripts that knew no other cause),
    // "no-flock" or "no-lock"; "interrupted" for a log of a script that ended before its end.
    std::string unexported_cause;
};

// Reads the log, as bytes; the reported name starts as `guessed_name` and a later "pkgname:" line
// replaces an earlier one. The container writes this file, so only safe names (is_safe_name) are
// taken: an entry or command with another name is ignored, and a package named otherwise has an
// unknown name, never the guessed one, which may name another package. An empty name is kept (an
// empty package name stays empty, an empty entry is never used as a path).
// A log without "done" and "unexported:" lines is of a script that ended early (it failed, or was
// stopped with its container or the machine): its exports are taken as not made ("interrupted"),
// and the name it logged before the package manager started stands for the package when no
// "pkgname:" line came.
ExportLog read_export_log(std::string_view text, std::string guessed_name);

}  // namespace vorel::daemon::providers
