#pragma once

#include <QtQml/qqmlregistration.h>

#include "vorel-frontend/pages/detail/detail_page.h"
#include "vorel-frontend/pages/downloads/downloads_page.h"
#include "vorel-frontend/pages/home/home_page.h"
#include "vorel-frontend/pages/install_file/install_file_page.h"
#include "vorel-frontend/pages/install_reference/install_reference_page.h"
#include "vorel-frontend/pages/list/list_page.h"
#include "vorel-frontend/pages/settings/settings_page.h"
#include "vorel-frontend/window/window_state.h"

namespace vorel::frontend {

// Everything the window shows and every request it reports, as the one object the root component
// binds to (its `ui`): the window-wide state, and one object per page. The controller writes the
// page objects and hears their signals; the markup reads them. Main thread only.
class WindowInterface : public WindowState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vorel::frontend::HomePage* home MEMBER home_ CONSTANT)
    Q_PROPERTY(vorel::frontend::ListPage* list MEMBER list_ CONSTANT)
    Q_PROPERTY(vorel::frontend::DetailPage* detail MEMBER detail_ CONSTANT)
    Q_PROPERTY(vorel::frontend::DownloadsPage* downloads MEMBER downloads_ CONSTANT)
    Q_PROPERTY(vorel::frontend::InstallFilePage* installFile MEMBER install_file_ CONSTANT)
    Q_PROPERTY(
        vorel::frontend::InstallReferencePage* installReference MEMBER install_reference_ CONSTANT)
    Q_PROPERTY(vorel::frontend::SettingsPage* settings MEMBER settings_ CONSTANT)

public:
    explicit WindowInterface(QObject* parent = nullptr);

private:
    HomePage* home_;
    ListPage* list_;
    DetailPage* detail_;
    DownloadsPage* downloads_;
    InstallFilePage* install_file_;
    InstallReferencePage* install_reference_;
    SettingsPage* settings_;
};

}  // namespace vorel::frontend
