#pragma once

#include <QCoroTask>
#include <chrono>
#include <memory>
#include <string>

#include "vorel-daemon/cancellation_token.h"
#include "vorel-daemon/providers/multi_provider.h"
#include "vorel-daemon/signal_emitter.h"
#include "vorel-daemon/transaction_manager.h"

namespace vorel::daemon {

// What one operation task holds for its whole run.
struct TransactionContext {
    SignalEmitter emitter;
    std::shared_ptr<TransactionManager> registry;
    std::shared_ptr<providers::MultiProvider> dispatcher;
    std::string transaction_id;
    std::string argument;  // the package id, or the reference URL
};

enum class ProgressOperation { Install, InstallFlatpakref, Update };

// How long the end of an operation waits for the last copy of its progress sender to go.
inline constexpr std::chrono::milliseconds kLateSenderLimit{5000};

// Runs an install, reference install or update: announces it, forwards its percentages to the
// registry and the bus, races it against the token, and completes the record and announces the
// outcome. After the operation ends, the percentages it sent are all forwarded before the
// outcome (waiting at most kLateSenderLimit for its senders to go), and no progress value ever
// follows TransactionFinished.
QCoro::Task<> run_progress_transaction(ProgressOperation operation, TransactionContext context,
                                       CancellationToken token);

// Runs a removal: fixed progress 10 once the removal begins, the removal to its end, then its
// real outcome (a removal cannot be stopped once begun). A removal that waits for its turn stays
// pending; cancelled then, it ends "Cancelled" at once and never happens.
QCoro::Task<> run_removal(TransactionContext context, CancellationToken token);

}  // namespace vorel::daemon
