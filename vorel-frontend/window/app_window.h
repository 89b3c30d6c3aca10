#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "libvorel/result.h"
#include "vorel-frontend/window/shared_list.h"
#include "vorel-frontend/window/window_image.h"
#include "vorel-frontend/window/window_records.h"

class QQmlEngine;
class QQuickWindow;

namespace vorel::frontend {

class WindowInterface;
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
// The controller drives it only through these properties (get_/set_) and hears the user only
// through the handlers it registers (on_). Every call on this class belongs to the main thread,
// and every handler runs there, inside the event that caused it. Setting a property replaces its
// value and updates everything on screen that shows it. Lists are shared and immutable: to change
// one, build a new list and set it; a getter returns a further handle on the same rows.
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

    // Name of the page shown: "home" (default), "search", "installed", "detail", "downloads",
    // "install-file", "install-flatpakref" or "settings"; anything else shows no page.
    QString get_current_page() const;
    void set_current_page(QString value);
    // The page that the detail and settings pages' back buttons return to; default "home".
    QString get_previous_page() const;
    void set_previous_page(QString value);
    // Text of the status bar; default "Ready".
    QString get_status_text() const;
    void set_status_text(QString value);
    // Number of available updates, shown as a count on the top bar.
    int get_update_count() const;
    void set_update_count(int value);
    // Icons of the top bar's home, search and settings buttons (drawn in the text colour).
    WindowImage get_home_icon() const;
    void set_home_icon(WindowImage value);
    WindowImage get_search_icon() const;
    void set_search_icon(WindowImage value);
    WindowImage get_settings_icon() const;
    void set_settings_icon(WindowImage value);

    // Home page.
    bool get_home_loading() const;
    void set_home_loading(bool value);
    SharedList<AppCardData> get_popular_apps() const;
    void set_popular_apps(SharedList<AppCardData> value);
    SharedList<AppCardData> get_recent_apps() const;
    void set_recent_apps(SharedList<AppCardData> value);
    SharedList<CategoryItem> get_categories() const;
    void set_categories(SharedList<CategoryItem> value);

    // List page (search, category and installed results).
    bool get_list_loading() const;
    void set_list_loading(bool value);
    SharedList<PackageItem> get_package_rows() const;
    void set_package_rows(SharedList<PackageItem> value);

    // Detail page.
    AppDetailData get_detail() const;
    void set_detail(AppDetailData value);
    bool get_detail_loading() const;
    void set_detail_loading(bool value);
    bool get_detail_busy() const;
    void set_detail_busy(bool value);
    SharedList<WindowImage> get_detail_screenshots() const;
    void set_detail_screenshots(SharedList<WindowImage> value);

    // Settings, linked both ways with the settings page. Provider: "Flatpak" (default),
    // "Native", "Lutris" or "AppImage".
    QString get_preferred_provider() const;
    void set_preferred_provider(QString value);
    bool get_ignore_native_preference() const;
    void set_ignore_native_preference(bool value);

    // Downloads and updates page.
    SharedList<TransactionItem> get_active_transactions() const;
    void set_active_transactions(SharedList<TransactionItem> value);
    SharedList<TransactionItem> get_pending_transactions() const;
    void set_pending_transactions(SharedList<TransactionItem> value);
    SharedList<TransactionItem> get_completed_transactions() const;
    void set_completed_transactions(SharedList<TransactionItem> value);
    SharedList<PackageItem> get_available_updates() const;
    void set_available_updates(SharedList<PackageItem> value);
    bool get_updating_all() const;
    void set_updating_all(bool value);
    bool get_checking_updates() const;
    void set_checking_updates(bool value);
    // Queued or running transactions; kept by the controller, shown nowhere.
    int get_unfinished_count() const;
    void set_unfinished_count(int value);

    // Install-file page. The path is kept for the controller and shown nowhere.
    QString get_install_file_name() const;
    void set_install_file_name(QString value);
    QString get_install_file_path() const;
    void set_install_file_path(QString value);
    bool get_install_file_is_appimage() const;
    void set_install_file_is_appimage(bool value);
    bool get_install_file_has_alternative() const;
    void set_install_file_has_alternative(bool value);
    bool get_install_file_alternative_searched() const;
    void set_install_file_alternative_searched(bool value);
    QString get_install_file_alternative_id() const;
    void set_install_file_alternative_id(QString value);
    QString get_install_file_alternative_name() const;
    void set_install_file_alternative_name(QString value);

    // Install-flatpakref page.
    QString get_install_flatpakref_name() const;
    void set_install_flatpakref_name(QString value);
    QString get_install_flatpakref_title() const;
    void set_install_flatpakref_title(QString value);
    QString get_install_flatpakref_url() const;
    void set_install_flatpakref_url(QString value);

    // Callback handlers. Registering replaces the earlier handler; a callback without a handler
    // does nothing when fired.
    void on_back_to_home(std::function<void()> handler);
    void on_cancel_requested(std::function<void(QString transaction_id)> handler);
    // Cancel of a queued row whose transaction id is not known yet; the row's key names it.
    void on_cancel_queued_requested(std::function<void(QString row_key)> handler);
    void on_category_selected(std::function<void(QString category_key)> handler);
    void on_clear_completed_requested(std::function<void()> handler);
    void on_detail_requested(std::function<void(QString package_id)> handler);
    void on_home_clicked(std::function<void()> handler);
    void on_install_file_appimage_requested(std::function<void()> handler);
    void on_install_file_cancelled(std::function<void()> handler);
    void on_install_file_distrobox_requested(std::function<void()> handler);
    void on_install_file_flatpak_requested(std::function<void()> handler);
    void on_install_flatpakref_cancelled(std::function<void()> handler);
    void on_install_flatpakref_confirmed(std::function<void()> handler);
    void on_install_requested(std::function<void(QString package_id)> handler);
    void on_open_url(std::function<void(QString url)> handler);
    void on_refresh_requested(std::function<void()> handler);
    void on_refresh_updates_requested(std::function<void()> handler);
    void on_remove_requested(std::function<void(QString package_id)> handler);
    void on_save_settings(
        std::function<void(QString provider_name, bool ignore_native_preference)> handler);
    void on_search_requested(std::function<void(QString query)> handler);
    void on_update_all_requested(std::function<void()> handler);
    void on_update_requested(std::function<void(QString package_id)> handler);

    // Fires detail_requested with the id, as a screen would, but leaves previous-page alone.
    void invoke_detail_requested(QString package_id);
    // Fires refresh_requested, as the top bar's "Installed" button would, without changing page.
    void invoke_refresh_requested();

    // The toolkit objects behind the window, for tests and screenshots.
    QQuickWindow* quick_window() const;
    WindowInterface* window_interface() const;

private:
    AppWindow();
    void connect_callbacks();

    struct Handlers;
    std::unique_ptr<Handlers> handlers_;
    std::unique_ptr<WindowInterface> ui_;
    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<QQuickWindow> window_;
    std::shared_ptr<WindowAnchor> anchor_;
};

}  // namespace vorel::frontend
