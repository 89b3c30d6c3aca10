#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "libvorel/result.h"
#include "vorel-frontend/window/window_state.h"

class QQmlEngine;
class QQuickWindow;

namespace vorel::frontend {

struct WindowAnchor;

// The windowing backend could not be started, or the window could not be created or run.
struct PlatformError {
    QString message;
};

class AppWindow;

// A handle on the window that keeps nothing alive and may be copied to and used from any thread.
// This is the only way background work reaches the window.
class AppWindowWeak {
public:
    AppWindowWeak() = default;  // refers to no window

    // Main thread only: the window while it exists; nullptr once it is gone (or off the main
    // thread).
    AppWindow* upgrade() const;

    // Any thread: runs fn later on the main thread with the window, in posting order. When the
    // window no longer exists by then, fn is dropped without running. Returns false when it is
    // dropped already at posting (the window is gone); callers may ignore the result.
    bool post(std::function<void(AppWindow&)> fn) const;

private:
    friend class AppWindow;
    explicit AppWindowWeak(std::shared_ptr<WindowAnchor> anchor) : anchor_(std::move(anchor)) {}
    std::shared_ptr<WindowAnchor> anchor_;
};

// The program's window, "Vorel Software": the top bar, one page at a time and the status bar.
// Declared here, below the pages, so that every page's loaders can post to it; the shell, which
// assembles the pages, builds it (shell/app_window.cpp).
// The controller drives it only through the window-wide state and the page objects: it writes
// their properties and connects to their signals (the window's callbacks). Every call on this
// class belongs to the main thread, and every handler runs there, inside the event that caused it.
// Lists are shared and immutable: to change one, build a new list and set it.
class AppWindow {
public:
    // Creates the window with every property at its default, not yet shown. Needs the
    // QGuiApplication (or QApplication) to exist; selects the Fusion style when none was chosen.
    static Expected<std::unique_ptr<AppWindow>, PlatformError> create();
    ~AppWindow();
    AppWindow(const AppWindow&) = delete;
    AppWindow& operator=(const AppWindow&) = delete;

    // Shows the window and runs the event loop until the window is closed, then hides it.
    Expected<void, PlatformError> run();

    AppWindowWeak as_weak() const;

    // What the whole window shows and hears, whatever the page.
    WindowState& state() const { return *state_; }
    // The object of one page (HomePage, ListPage, DetailPage, DownloadsPage, InstallFilePage,
    // InstallReferencePage, SettingsPage); include its header to use it.
    template <class Page>
    Page& page() const {
        return *state_->findChild<Page*>(QString(), Qt::FindDirectChildrenOnly);
    }

    // The toolkit window behind it, for tests and screenshots.
    QQuickWindow* quick_window() const;

private:
    AppWindow();

    WindowState* state_ = nullptr;  // the root component's `ui`
    std::unique_ptr<QObject> ui_;
    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<QQuickWindow> window_;
    std::shared_ptr<WindowAnchor> anchor_;
};

}  // namespace vorel::frontend
