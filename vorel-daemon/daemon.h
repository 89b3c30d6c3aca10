#pragma once

#include <QCoroTask>
#include <functional>
#include <memory>
#include <string>

#include "libvorel/result.h"
#include "vorel-daemon/providers/multi_provider.h"
#include "vorel-daemon/transaction_manager.h"

namespace vorel::daemon {

// Builds the dispatcher with its sources; the daemon program uses the real sources.
using DispatcherFactory = std::function<std::shared_ptr<providers::MultiProvider>()>;

// The daemon's dispatcher over the Distrobox, Lutris, AppImage and Flatpak sources.
std::shared_ptr<providers::MultiProvider> make_dispatcher();

// The daemon's lifecycle: start-up (create), serving and shutdown (run).
class Daemon {
public:
    // Refreshes the AppStream data, builds the dispatcher and fills its cache, starts the
    // periodic refresh and builds the registry. Cannot fail.
    static QCoro::Task<std::unique_ptr<Daemon>> create(DispatcherFactory make);

    // Serves the bus object under the daemon's name, watches and scans the AppImage folder, until
    // an interrupt, then cancels every transaction that has not ended. The error is the reason the
    // bus service or the interrupt listener could not be set up.
    QCoro::Task<Expected<bool, std::string>> run();

private:
    Daemon(std::shared_ptr<providers::MultiProvider> dispatcher,
           std::shared_ptr<TransactionManager> registry);
    std::shared_ptr<providers::MultiProvider> dispatcher_;
    std::shared_ptr<TransactionManager> registry_;
};

// The whole program: logging, start-up, serving, shutdown. Returns the exit status after writing
// "Error: ..." to standard error when the bus service could not be set up.
int daemon_main(int argc, char** argv, DispatcherFactory make);

}  // namespace vorel::daemon
