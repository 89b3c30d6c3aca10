#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace vorel::test {

// Spins the event loop until `done()` holds; false after the timeout.
template <class Pred>
bool wait_until(Pred done, int timeout_ms = 20000) {
    QDeadlineTimer deadline(timeout_ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// Spins the event loop for a while, for checks that something does NOT happen.
inline void spin_for(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
}

}  // namespace vorel::test
