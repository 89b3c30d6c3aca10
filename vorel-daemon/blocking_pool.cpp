#include "vorel-daemon/blocking_pool.h"

namespace vorel::daemon {

QThreadPool& blocking_pool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool();  // lives for the whole process, like the runtime it replaces
        p->setMaxThreadCount(64);
        p->setExpiryTimeout(30000);
        return p;
    }();
    return *pool;
}

}  // namespace vorel::daemon
