#include "vorel-daemon/transaction_tasks.h"

#include <QCoreApplication>
#include <QTimer>
#include <optional>

#include "vorel-daemon/async_event.h"
#include "vorel-daemon/detach.h"
#include "vorel-daemon/heap_release.h"
#include "vorel-daemon/logging.h"
#include "vorel-daemon/providers/progress.h"

namespace vorel::daemon {

namespace {

auto log() {
    return logger("vorel_daemon::dbus_interface");
}

// Who ended the wait of an operation task first: its operation or its cancellation.
struct Race {
    enum class Winner { None, Operation, Cancellation };
    Winner winner = Winner::None;
    std::optional<Result<void>> outcome;
    AsyncEvent decided;

    void decide(Winner w) {
        if (winner != Winner::None)
            return;
        winner = w;
        decided.set();
    }
};

QCoro::Task<> watch_operation(QCoro::Task<Result<void>> operation, std::shared_ptr<Race> race) {
    auto result = co_await std::move(operation);
    // Work that went on after a cancel has let go of what it held only now.
    release_free_heap_soon();
    if (race->winner != Race::Winner::None)
        co_return;  // cancelled first: the result is dropped
    race->outcome = std::move(result);
    race->decide(Race::Winner::Operation);
}

QCoro::Task<Result<void>> start_operation(ProgressOperation operation,
                                          providers::MultiProvider& dispatcher,
                                          std::string argument, providers::ProgressSender sender,
                                          providers::CancelHandle cancel) {
    switch (operation) {
        case ProgressOperation::Install:
            return dispatcher.install_with_progress(std::move(argument), std::move(sender),
                                                    std::move(cancel));
        case ProgressOperation::InstallFlatpakref:
            return dispatcher.install_flatpakref_with_progress(
                std::move(argument), std::move(sender), std::move(cancel));
        case ProgressOperation::Update:
            break;
    }
    return dispatcher.update_with_progress(std::move(argument), std::move(sender),
                                           std::move(cancel));
}

const char* success_message(ProgressOperation operation) {
    return operation == ProgressOperation::Update ? "Update successful" : "Installation successful";
}

const char* failure_line(ProgressOperation operation) {
    switch (operation) {
        case ProgressOperation::Install:
            return "Install failed: {}";
        case ProgressOperation::InstallFlatpakref:
            return "InstallFlatpakref failed: {}";
        case ProgressOperation::Update:
            break;
    }
    return "Update failed: {}";
}

// The end of a transaction called off before it could change anything.
void announce_cancelled(const TransactionContext& ctx) {
    log()->info("Transaction {} cancelled", ctx.transaction_id);
    ctx.registry->complete(ctx.transaction_id, false, "Cancelled");
    ctx.emitter.transaction_finished(ctx.transaction_id, false, "Cancelled");
}

}  // namespace

QCoro::Task<> run_progress_transaction(ProgressOperation operation, TransactionContext ctx,
                                       CancellationToken token) {
    const std::string& id = ctx.transaction_id;
    ctx.emitter.transaction_started(id, ctx.argument);

    // The progress forwarder: each value becomes a registry update and a signal, in order, until
    // the transaction is cancelled.
    auto closed = std::make_shared<AsyncEvent>();
    // Set once the outcome is announced: a value that arrives later is dropped, so that no
    // progress follows TransactionFinished.
    auto announced = std::make_shared<bool>(false);
    providers::ProgressReceiver receiver(
        QCoreApplication::instance(),
        [emitter = ctx.emitter, registry = ctx.registry, token, id,
         announced](std::uint8_t percent) {
            if (token.is_cancelled() || *announced)
                return;
            registry->update_progress(id, percent);
            emitter.transaction_progress(id, percent);
        },
        [closed] { closed->set(); });

    auto race = std::make_shared<Race>();
    // Cancelling also stops blocking work that can be stopped (a libflatpak transaction), so a
    // cancelled install does not go on to install anyway.
    providers::CancelHandle stop_work;
    // Work that declares a point of no return on its handle refuses the registry's cancel from
    // then on, at the same moment as it checks for one.
    token.set_gate([stop_work] { return stop_work.try_cancel(); });
    token.on_cancelled([race, stop_work] {
        stop_work.cancel();
        race->decide(Race::Winner::Cancellation);
    });
    detach(watch_operation(
        start_operation(operation, *ctx.dispatcher, ctx.argument, receiver.sender(), stop_work),
        race));
    co_await race->decided;

    if (race->winner == Race::Winner::Cancellation) {
        announce_cancelled(ctx);
        co_return;
    }

    // The operation has ended and normally dropped its sender with it: let every value it sent
    // through first. A copy kept alive elsewhere (a library object that outlives the operation)
    // would hold the channel open for ever, so the wait is bounded; what such a copy sends later
    // is dropped.
    QTimer sender_limit;
    sender_limit.setSingleShot(true);
    QObject::connect(&sender_limit, &QTimer::timeout, [closed] { closed->set(); });
    sender_limit.start(kLateSenderLimit);
    co_await *closed;
    sender_limit.stop();
    *announced = true;
    Result<void> result = std::move(*race->outcome);
    if (result.ok()) {
        ctx.dispatcher->invalidate_package_cache();
        ctx.registry->complete(id, true, success_message(operation));
        ctx.emitter.transaction_progress(id, 100);
        ctx.emitter.transaction_finished(id, true, success_message(operation));
    } else {
        std::string text = result.error().to_string();
        log()->error(fmt::runtime(failure_line(operation)), text);
        ctx.registry->complete(id, false, text);
        ctx.emitter.transaction_finished(id, false, text);
    }
    release_free_heap_soon();
}

QCoro::Task<> run_removal(TransactionContext ctx, CancellationToken token) {
    const std::string& id = ctx.transaction_id;
    ctx.emitter.transaction_started(id, ctx.argument);
    providers::CancelHandle stop_waiting;
    token.on_cancelled([stop_waiting] { stop_waiting.cancel(); });
    // Pending while it waits for its turn; 10 says it has begun.
    auto began = std::make_shared<bool>(false);
    std::function<void()> started = [emitter = ctx.emitter, registry = ctx.registry, id, began] {
        *began = true;
        registry->update_progress(id, 10);
        emitter.transaction_progress(id, 10);
    };
    auto removal = ctx.dispatcher->remove(ctx.argument, std::move(started), stop_waiting);
    Result<void> result = co_await std::move(removal);
    if (!*began && !result.ok() && stop_waiting.is_cancelled()) {
        announce_cancelled(ctx);
    } else if (result.ok()) {
        ctx.dispatcher->invalidate_package_cache();
        ctx.registry->complete(id, true, "Removal successful");
        ctx.emitter.transaction_progress(id, 100);
        ctx.emitter.transaction_finished(id, true, "Removal successful");
    } else {
        std::string text = result.error().to_string();
        log()->error("Remove failed: {}", text);
        ctx.registry->complete(id, false, text);
        ctx.emitter.transaction_finished(id, false, text);
    }
    release_free_heap_soon();
}

}  // namespace vorel::daemon
