#pragma once

#include <QCoroTask>
#include <string>
#include <vector>

#include "libvorel/errors.h"
#include "vorel-daemon/providers/cancel_handle.h"
#include "vorel-daemon/support/captured_process.h"

namespace vorel::daemon::providers::lutris {

// Runs the Lutris client with `args` to its end: the command `lutris`, or, only when that cannot
// be started at all, the Flatpak client ("flatpak run --command=lutris net.lutris.Lutris ...").
// Any exit status is returned; neither starting gives "lutris unavailable (install
// net.lutris.Lutris): {}".
QCoro::Task<Result<CapturedExit>> lutris_cmd(std::vector<std::string> args);

// Makes sure the client is there: when `which lutris` finds no command, installs
// net.lutris.Lutris from "flathub" with flatpak. Does not start the install once `cancel` is
// cancelled.
QCoro::Task<Result<void>> ensure_lutris_installed(CancelHandle cancel = {});

}  // namespace vorel::daemon::providers::lutris
