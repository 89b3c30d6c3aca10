#include "vorel-frontend/pages/list/list_downloads.h"

#include <QObject>

#include "vorel-frontend/pages/list/list_page.h"
#include "vorel-frontend/window/app_window.h"
#include "vorel-frontend/window/window_state.h"

namespace vorel::frontend::packages {

namespace {

// The list's own pages, and those whose Back comes to it with its rows as they were.
bool keeps_list(PageId page) {
    return page == PageId::Search || page == PageId::Installed || page == PageId::Detail ||
           page == PageId::Settings;
}

}  // namespace

DownloadScope begin_list_downloads(AppWindow& window) {
    ListPage& list = window.page<ListPage>();
    list.icon_downloads.cancel();
    list.icon_downloads = DownloadScope();
    if (!list.page_watch) {
        WindowState* state = &window.state();
        list.page_watch =
            QObject::connect(state, &WindowState::currentPageChanged, &list, [state, &list] {
                if (!keeps_list(state->current_page.value()))
                    list.icon_downloads.cancel();
            });
    }
    if (!keeps_list(window.state().current_page.value()))
        list.icon_downloads.cancel();
    return list.icon_downloads;
}

DownloadScope begin_update_downloads() {
    // Main thread only, like the list it belongs to.
    static DownloadScope scope;
    scope.cancel();
    scope = DownloadScope();
    return scope;
}

}  // namespace vorel::frontend::packages
