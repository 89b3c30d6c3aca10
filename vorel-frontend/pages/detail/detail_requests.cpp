#include "vorel-frontend/pages/detail/detail_requests.h"

#include <QObject>
#include <QPointer>
#include <atomic>

#include "vorel-frontend/window/window_state.h"

namespace vorel::frontend::detail {

namespace {

std::atomic<std::uint64_t> newest{0};

DownloadScope& current_downloads() {
    static DownloadScope scope;
    return scope;
}

// Settings opened from the detail page comes back to it with Back, so the page is still there;
// every other page replaces it, and coming back takes a new request.
void watch_page(WindowState& window) {
    static QPointer<WindowState> watched;
    if (watched == &window)
        return;
    watched = &window;
    QObject::connect(&window, &WindowState::currentPageChanged, &window, [&window] {
        const PageId page = window.current_page.value();
        if (page != PageId::Detail && page != PageId::Settings)
            current_downloads().cancel();
    });
}

}  // namespace

DetailRequest begin_request(WindowState* window) {
    current_downloads().cancel();
    current_downloads() = DownloadScope();
    if (window)
        watch_page(*window);
    return {++newest, current_downloads()};
}

bool is_current(std::uint64_t request) {
    return newest.load() == request;
}

}  // namespace vorel::frontend::detail
