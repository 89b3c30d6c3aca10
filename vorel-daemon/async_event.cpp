#include "vorel-daemon/async_event.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace vorel::daemon {

void AsyncEvent::set() {
    if (set_)
        return;
    set_ = true;
    auto waiters = std::move(waiters_);
    waiters_.clear();
    for (auto handle : waiters) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
}

}  // namespace vorel::daemon
