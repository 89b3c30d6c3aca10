#include "vorel-frontend/common/blocking_pool.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace vorel::frontend {

namespace {

QThreadPool& pool_instance() {
    static QThreadPool pool;
    return pool;
}

// Jobs use process-wide values (the catalogue, the icon-theme cache) that are destroyed with the
// other statics at exit. The application's end comes before that: let the running jobs finish
// there, so that none of them is still at work while those values go away.
void finish_jobs() {
    pool_instance().clear();
    pool_instance().waitForDone();
}

}  // namespace

QThreadPool* blocking_pool() {
    static QThreadPool* const pool = [] {
        QThreadPool* p = &pool_instance();
        p->setMaxThreadCount(48);
        qAddPostRoutine(finish_jobs);
        return p;
    }();
    return pool;
}

}  // namespace vorel::frontend
