#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <string>
#include <type_traits>

#include "libvorel/errors.h"
#include "vorel-daemon/blocking_pool.h"
#include "vorel-daemon/support/glib_ptr.h"

// Running libflatpak work off the main thread, shared by the queries and the operations.
namespace vorel::daemon::providers::flatpak {

template <class R>
QCoro::Task<R> await_future(QFuture<R> future) {
    co_return co_await future;
}

// Runs `work` on the blocking pool inside its own thread-default main context; the task resumes
// on the calling thread with its result. A fault inside the work becomes `on_fault` with its text
// instead of ending the daemon.
//
// Deliberately no coroutine: closures are built here from plain parameters, because g++ 12
// miscompiles init-captures of a coroutine's own parameters.
template <class Work>
QCoro::Task<std::invoke_result_t<Work&>> on_blocking_pool(Work work,
                                                          VorelError (*on_fault)(std::string)) {
    using R = std::invoke_result_t<Work&>;
    auto guarded = [work = std::move(work), on_fault]() mutable -> R {
        try {
            ThreadDefaultContext context;
            return work();
        } catch (const std::exception& e) {
            return on_fault(e.what());
        } catch (...) {
            return on_fault("blocking task failed with an unknown fault");
        }
    };
    return await_future(QtConcurrent::run(&blocking_pool(), std::move(guarded)));
}

}  // namespace vorel::daemon::providers::flatpak
