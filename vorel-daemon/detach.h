#pragma once

#include <QCoroTask>

namespace vorel::daemon {

// Lets a started task run on by itself: nothing holds it or waits for it, and it frees itself
// when it ends.
template <class T>
void detach(QCoro::Task<T>&& task) {
    QCoro::Task<T> dropped = std::move(task);
}

}  // namespace vorel::daemon
