#pragma once

#include <QStringList>

#include "vorel-frontend/app/command_line.h"
#include "vorel-frontend/app/handlers.h"
#include "vorel-frontend/bus/daemon_calls.h"
#include "vorel-frontend/window/app_window.h"

namespace vorel::frontend {

// The program: connects to the daemon (2 seconds at most), builds the window, registers the
// handlers, starts the first background tasks, applies the command line and runs the window
// until it is closed. Returns the exit status.
int main(int argc, char** argv);

// Everything of start-up between creating the window and running it. `startup` is the result
// of the connection attempt. Returns the state the handlers share.
handlers::ControllerState set_up_window(AppWindow& window, daemon_calls::StartupConnection startup,
                                        const CommandLine& command_line);

// The command-line step: the page decision, the reference download or the package file.
void apply_command_line(AppWindow& window, const handlers::ControllerState& state,
                        const CommandLine& command_line);

}  // namespace vorel::frontend
