#pragma once

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <type_traits>
#include <utility>

#include "vorel-daemon/blocking_pool.h"

namespace vorel::daemon::providers {

// Starts blocking work on the daemon's pool. Name both the job and the returned future before
// awaiting it (`auto f = pool_run(std::move(job)); co_await f;`): g++ 12 mishandles temporaries
// inside a co_await expression.
template <class F>
QFuture<std::invoke_result_t<F&>> pool_run(F job) {
    return QtConcurrent::run(&blocking_pool(), std::move(job));
}

}  // namespace vorel::daemon::providers
