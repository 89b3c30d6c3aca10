/*
 * Caps glibc at one malloc arena, and queues malloc_trim on the application's event loop, merging
 * requests that arrive before the trim runs.
 */
#include "vorel-daemon/heap_release.h"

#include <malloc.h>
#include <QCoreApplication>
#include <QMetaObject>
#include <atomic>

namespace vorel::daemon {

namespace {
std::atomic<bool> g_release_queued{false};
}  // namespace

void use_one_heap_arena() {
#ifdef __GLIBC__
    mallopt(M_ARENA_MAX, 1);
#endif
}

void release_free_heap_soon() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || g_release_queued.exchange(true))
        return;
    QMetaObject::invokeMethod(
        app,
        [] {
            // Cleared before trimming, so a request made while the trim runs queues another one.
            g_release_queued = false;
#ifdef __GLIBC__
            malloc_trim(0);
#endif
        },
        Qt::QueuedConnection);
}

}  // namespace vorel::daemon
