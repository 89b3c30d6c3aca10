#pragma once

#include <QCoroTask>
#include <filesystem>
#include <memory>
#include <string_view>

#include "libvorel/errors.h"
#include "vorel-daemon/providers/appimage/replacement.h"
#include "vorel-daemon/providers/cancel_handle.h"
#include "vorel-daemon/support/child_run.h"

namespace vorel::daemon::providers::appimage {

// The AppImage update tool comes in two editions: the command-line one, "appimageupdatetool",
// which can overwrite the file it is given (--overwrite), and the graphical one,
// "AppImageUpdate", which always writes the new version beside the old file. The command-line
// edition is run whenever it can be started, else the graphical one.

// Asks the tool whether the AppImage at `appimage` has an update (exit code 1 when it has); its
// input closed, its output discarded. Not started when neither edition can be.
QCoro::Task<ChildOutcome> run_update_check(std::filesystem::path appimage, CancelHandle stop);

// The folder name of one run of the tool for `stem`: "<stem>.update-<32 hex digits>".
std::string tool_work_name(const std::string& stem);
// Whether `name` has exactly that form.
bool is_tool_work_name(std::string_view name);

// Lets the tool update a copy of the AppImage at `appimage` in a new private folder under
// `work_root` (made when missing), and answers the new version it left there, as a Replacement
// beside `appimage` that is flushed to disk and checked to run on this machine, ready to be
// placed. The AppImage itself is never handed to the tool, and the folder goes with whatever the
// tool wrote in it, however the run ends.
QCoro::Task<Result<std::shared_ptr<Replacement>>> update_with_tool(std::filesystem::path appimage,
                                                                   std::string stem,
                                                                   std::filesystem::path work_root);

}  // namespace vorel::daemon::providers::appimage
