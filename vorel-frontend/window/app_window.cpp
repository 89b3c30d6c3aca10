/*
 * Creates the QML window and bridges it to the controller: QML signals on the WindowInterface are
 * forwarded to registered std::function handlers, and typed getters and setters read and write the
 * interface's properties with their change signals. Background threads never touch the window
 * directly; they hold an AppWindowWeak that shares a locked WindowAnchor with the window and post
 * closures, each of which runs only if the window still exists. create must succeed before any
 * handle, handler or property is used, and it publishes the anchor only at its end.
 */
#include "vorel-frontend/window/app_window.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QThread>
#include <mutex>

#include "vorel-frontend/window/window_image_provider.h"
#include "vorel-frontend/window/window_interface.h"

namespace vorel::frontend {

// Shared by the window and its weak handles. The window clears it under the lock before it is
// destroyed, so a thread that posts under the lock always posts to a live receiver; Qt drops
// events still queued for a receiver when it is destroyed.
struct WindowAnchor {
    // Guards both pointers; taken briefly by upgrade, by post while it queues, by each queued
    // closure before it runs, and by create and the destructor.
    std::mutex mutex;
    // The window a queued closure receives; null until create finishes and again once destruction
    // begins.
    AppWindow* window = nullptr;
    // The object closures are queued on; it is the WindowInterface, so queued closures run in the
    // event loop of the thread that owns it.
    QObject* receiver = nullptr;
};

namespace {

// Loaded from the Qt resource system; its imports resolve through the qrc:/qt/qml path that create
// adds.
constexpr auto kRootComponent = "qrc:/qt/qml/Vorel/AppWindow.qml";
constexpr auto kLogo = ":/qt/qml/Vorel/images/logo.svg";

// False before any QCoreApplication exists as well as on every other thread.
bool on_main_thread() {
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Calls a copy, so that a handler may replace itself while it runs.
template <class... Args>
void call(const std::function<void(Args...)>& handler, Args... args) {
    // An unregistered handler leaves its signal without effect.
    if (!handler)
        return;
    auto copy = handler;
    copy(std::move(args)...);
}

}  // namespace

// One slot per forwarded QML signal; each stays empty, and its signal ignored, until the matching
// on_ method fills it.
struct AppWindow::Handlers {
    std::function<void()> back_to_home;
    std::function<void(QString)> cancel_requested;
    std::function<void(QString)> cancel_queued_requested;
    std::function<void(QString)> category_selected;
    std::function<void()> clear_completed_requested;
    std::function<void(QString)> detail_requested;
    std::function<void()> home_clicked;
    std::function<void()> install_file_appimage_requested;
    std::function<void()> install_file_cancelled;
    std::function<void()> install_file_distrobox_requested;
    std::function<void()> install_file_flatpak_requested;
    std::function<void()> install_flatpakref_cancelled;
    std::function<void()> install_flatpakref_confirmed;
    std::function<void(QString)> install_requested;
    std::function<void(QString)> open_url;
    std::function<void()> refresh_requested;
    std::function<void()> refresh_updates_requested;
    std::function<void(QString)> remove_requested;
    std::function<void(QString, bool)> save_settings;
    std::function<void(QString)> search_requested;
    std::function<void()> update_all_requested;
    std::function<void(QString)> update_requested;
};

AppWindow* AppWindowWeak::upgrade() const {
    // Off the main thread this gives nullptr even for a live window, since the window may only be
    // touched there; other threads use post.
    if (!anchor_ || !on_main_thread())
        return nullptr;
    std::lock_guard lock(anchor_->mutex);
    return anchor_->window;
}

bool AppWindowWeak::post(std::function<void(AppWindow&)> fn) const {
    // Fails with no anchor or an empty closure; true means queued, not that the closure has run.
    if (!anchor_ || !fn)
        return false;
    // invokeMethod only queues the closure here, so holding the non-recursive lock across it
    // cannot deadlock with the closure's own locking.
    std::lock_guard lock(anchor_->mutex);
    if (!anchor_->receiver)
        return false;
    QMetaObject::invokeMethod(
        anchor_->receiver,
        [anchor = anchor_, fn = std::move(fn)] {
            AppWindow* window = nullptr;
            {
                // The window is read again when the closure runs, so one destroyed after posting
                // is skipped. The lock is released before fn runs, so fn may itself call post or
                // upgrade.
                std::lock_guard inner(anchor->mutex);
                window = anchor->window;
            }
            if (window)
                fn(*window);
        },
        Qt::QueuedConnection);
    return true;
}

// The interface object exists before any QML is loaded, so its models are there when the component
// binds to them.
AppWindow::AppWindow()
    : handlers_(std::make_unique<Handlers>()),
      ui_(std::make_unique<WindowInterface>()),
      anchor_(std::make_shared<WindowAnchor>()) {}

Expected<std::unique_ptr<AppWindow>, PlatformError> AppWindow::create() {
    // A plain QCoreApplication cannot show windows, so only a QGuiApplication or a subclass of it
    // passes.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return PlatformError{QStringLiteral("No windowing backend: the application is not set up")};
    }
    // Fusion applies only when no Quick Controls style has been chosen yet.
    if (QQuickStyle::name().isEmpty())
        QQuickStyle::setStyle(QStringLiteral("Fusion"));

    std::unique_ptr<AppWindow> self(new AppWindow);
    self->engine_ = std::make_unique<QQmlEngine>();
    self->engine_->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The image provider is installed before the component is created, so image sources used while
    // it loads already resolve.
    WindowImageProvider::install(*self->engine_);
    // Keeps the engine from deleting the interface, which the ui_ unique_ptr owns.
    QQmlEngine::setObjectOwnership(self->ui_.get(), QQmlEngine::CppOwnership);

    QQmlComponent component(self->engine_.get(), QUrl(QString::fromLatin1(kRootComponent)));
    if (component.isError())
        return PlatformError{component.errorString()};
    // The interface is passed as the initial ui property so bindings see it from their first
    // evaluation; the root sits in a unique_ptr so every failure below deletes it.
    std::unique_ptr<QObject> root(component.createWithInitialProperties(
        {{QStringLiteral("ui"), QVariant::fromValue(self->ui_.get())}}));
    if (!root)
        return PlatformError{component.errorString()};
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    if (!window)
        return PlatformError{QStringLiteral("The window component is not a window")};
    // Ownership moves from root to window_ only after the cast has succeeded.
    root.release();
    self->window_.reset(window);
    window->setIcon(QIcon(QString::fromLatin1(kLogo)));
    // Creates the platform window now, so a missing native handle is reported here as an error
    // instead of at show time.
    window->create();
    if (!window->handle())
        return PlatformError{QStringLiteral("The window could not be created")};

    // Handlers are wired before the anchor is published, so no closure posted through a weak
    // handle reaches a window whose signals are not yet connected.
    self->connect_callbacks();
    {
        // The anchor is published last, so a weak handle only ever sees a fully built window; on
        // any earlier return the destructor runs and clears an anchor that was never set.
        std::lock_guard lock(self->anchor_->mutex);
        self->anchor_->window = self.get();
        self->anchor_->receiver = self->ui_.get();
    }
    return self;
}

AppWindow::~AppWindow() {
    {
        // Queued closures that run after this point find no window and do nothing.
        std::lock_guard lock(anchor_->mutex);
        anchor_->window = nullptr;
        anchor_->receiver = nullptr;
    }
    // The QML window goes before the engine that created its objects, and the interface last,
    // since the QML tree refers to it as ui. Resetting ui_ in the body also removes the handler
    // connections before handlers_ itself is destroyed.
    window_.reset();
    engine_.reset();
    ui_.reset();
}

Expected<void, PlatformError> AppWindow::run() {
    window_->show();
    // A window that show could not make visible fails before an event loop is entered for nothing
    // on screen.
    if (!window_->isVisible())
        return PlatformError{QStringLiteral("The window could not be shown")};
    // Blocks until the application quits; the window is hidden afterwards whatever the status.
    const int status = QGuiApplication::exec();
    window_->hide();
    // Only status 0 counts as success; any other is reported, for example "The event loop ended
    // with status 1".
    if (status != 0) {
        return PlatformError{QStringLiteral("The event loop ended with status %1").arg(status)};
    }
    return {};
}

// The handle shares only the anchor, so it never keeps the window alive.
AppWindowWeak AppWindow::as_weak() const {
    return AppWindowWeak(anchor_);
}

QQuickWindow* AppWindow::quick_window() const {
    return window_.get();
}

WindowInterface* AppWindow::window_interface() const {
    return ui_.get();
}

void AppWindow::connect_callbacks() {
    auto* ui = ui_.get();
    auto& h = *handlers_;
    using W = WindowInterface;
    // Each lambda captures the handler table by reference; it stays valid because the connections
    // use ui as context and ui_ is destroyed before handlers_. The context also makes the
    // forwarding run on the interface's thread.
    QObject::connect(ui, &W::backToHome, ui, [&h] { call(h.back_to_home); });
    QObject::connect(ui, &W::cancelRequested, ui,
                     [&h](const QString& id) { call(h.cancel_requested, id); });
    QObject::connect(ui, &W::categorySelected, ui,
                     [&h](const QString& key) { call(h.category_selected, key); });
    QObject::connect(ui, &W::clearCompletedRequested, ui,
                     [&h] { call(h.clear_completed_requested); });
    QObject::connect(ui, &W::detailRequested, ui,
                     [&h](const QString& id) { call(h.detail_requested, id); });
    QObject::connect(ui, &W::homeClicked, ui, [&h] { call(h.home_clicked); });
    QObject::connect(ui, &W::installFileAppimageRequested, ui,
                     [&h] { call(h.install_file_appimage_requested); });
    QObject::connect(ui, &W::installFileCancelled, ui, [&h] { call(h.install_file_cancelled); });
    QObject::connect(ui, &W::installFileDistroboxRequested, ui,
                     [&h] { call(h.install_file_distrobox_requested); });
    QObject::connect(ui, &W::installFileFlatpakRequested, ui,
                     [&h] { call(h.install_file_flatpak_requested); });
    QObject::connect(ui, &W::installFlatpakrefCancelled, ui,
                     [&h] { call(h.install_flatpakref_cancelled); });
    QObject::connect(ui, &W::installFlatpakrefConfirmed, ui,
                     [&h] { call(h.install_flatpakref_confirmed); });
    QObject::connect(ui, &W::installRequested, ui,
                     [&h](const QString& id) { call(h.install_requested, id); });
    QObject::connect(ui, &W::openUrl, ui, [&h](const QString& url) { call(h.open_url, url); });
    QObject::connect(ui, &W::refreshRequested, ui, [&h] { call(h.refresh_requested); });
    QObject::connect(ui, &W::refreshUpdatesRequested, ui,
                     [&h] { call(h.refresh_updates_requested); });
    QObject::connect(ui, &W::removeRequested, ui,
                     [&h](const QString& id) { call(h.remove_requested, id); });
    // Passes the provider and the ignore flag on in the signal's order.
    QObject::connect(ui, &W::saveSettings, ui, [&h](const QString& provider, bool ignore) {
        call(h.save_settings, provider, ignore);
    });
    QObject::connect(ui, &W::searchRequested, ui,
                     [&h](const QString& query) { call(h.search_requested, query); });
    QObject::connect(ui, &W::cancelQueuedRequested, ui,
                     [&h](const QString& key) { call(h.cancel_queued_requested, key); });
    QObject::connect(ui, &W::updateAllRequested, ui, [&h] { call(h.update_all_requested); });
    QObject::connect(ui, &W::updateRequested, ui,
                     [&h](const QString& id) { call(h.update_requested, id); });
}

void AppWindow::invoke_detail_requested(QString package_id) {
    // Emitting the interface's own signal goes through the same connection as a click in QML, so
    // the registered detail handler handles it; emitted on the interface's thread it runs before
    // this returns.
    emit ui_->detailRequested(package_id);
}

void AppWindow::invoke_refresh_requested() {
    // Takes the same path as a refresh request from QML.
    emit ui_->refreshRequested();
}

// Properties.

QString AppWindow::get_current_page() const {
    return ui_->current_page_;
}
void AppWindow::set_current_page(QString value) {
    // Writes the interface member through its write helper with the matching change signal; every
    // scalar setter below follows this pattern.
    ui_->write(ui_->current_page_, std::move(value), &WindowInterface::currentPageChanged);
}
QString AppWindow::get_previous_page() const {
    return ui_->previous_page_;
}
void AppWindow::set_previous_page(QString value) {
    ui_->write(ui_->previous_page_, std::move(value), &WindowInterface::previousPageChanged);
}
QString AppWindow::get_status_text() const {
    return ui_->status_text_;
}
void AppWindow::set_status_text(QString value) {
    ui_->write(ui_->status_text_, std::move(value), &WindowInterface::statusTextChanged);
}
int AppWindow::get_update_count() const {
    return ui_->update_count_;
}
void AppWindow::set_update_count(int value) {
    ui_->write(ui_->update_count_, value, &WindowInterface::updateCountChanged);
}
WindowImage AppWindow::get_home_icon() const {
    return ui_->home_icon_;
}
void AppWindow::set_home_icon(WindowImage value) {
    ui_->write(ui_->home_icon_, std::move(value), &WindowInterface::homeIconChanged);
}
WindowImage AppWindow::get_search_icon() const {
    return ui_->search_icon_;
}
void AppWindow::set_search_icon(WindowImage value) {
    ui_->write(ui_->search_icon_, std::move(value), &WindowInterface::searchIconChanged);
}
WindowImage AppWindow::get_settings_icon() const {
    return ui_->settings_icon_;
}
void AppWindow::set_settings_icon(WindowImage value) {
    ui_->write(ui_->settings_icon_, std::move(value), &WindowInterface::settingsIconChanged);
}

bool AppWindow::get_home_loading() const {
    return ui_->home_loading_;
}
void AppWindow::set_home_loading(bool value) {
    ui_->write(ui_->home_loading_, value, &WindowInterface::homeLoadingChanged);
}
SharedList<AppCardData> AppWindow::get_popular_apps() const {
    return ui_->popular_apps_;
}
void AppWindow::set_popular_apps(SharedList<AppCardData> value) {
    // List setters go through write_list, which also rebuilds the rows of the model that QML views
    // bind to; every list setter below does the same.
    ui_->write_list(ui_->popular_apps_, std::move(value), ui_->popular_apps_model_);
}
SharedList<AppCardData> AppWindow::get_recent_apps() const {
    return ui_->recent_apps_;
}
void AppWindow::set_recent_apps(SharedList<AppCardData> value) {
    ui_->write_list(ui_->recent_apps_, std::move(value), ui_->recent_apps_model_);
}
SharedList<CategoryItem> AppWindow::get_categories() const {
    return ui_->categories_;
}
void AppWindow::set_categories(SharedList<CategoryItem> value) {
    ui_->write_list(ui_->categories_, std::move(value), ui_->categories_model_);
}

bool AppWindow::get_list_loading() const {
    return ui_->list_loading_;
}
void AppWindow::set_list_loading(bool value) {
    ui_->write(ui_->list_loading_, value, &WindowInterface::listLoadingChanged);
}
SharedList<PackageItem> AppWindow::get_package_rows() const {
    return ui_->package_rows_;
}
void AppWindow::set_package_rows(SharedList<PackageItem> value) {
    ui_->write_list(ui_->package_rows_, std::move(value), ui_->package_rows_model_);
}

AppDetailData AppWindow::get_detail() const {
    return ui_->detail_;
}
void AppWindow::set_detail(AppDetailData value) {
    // The map QML shows for the detail is derived from detail_ each time the detail property is
    // read.
    ui_->write(ui_->detail_, std::move(value), &WindowInterface::detailChanged);
}
bool AppWindow::get_detail_loading() const {
    return ui_->detail_loading_;
}
void AppWindow::set_detail_loading(bool value) {
    ui_->write(ui_->detail_loading_, value, &WindowInterface::detailLoadingChanged);
}
bool AppWindow::get_detail_busy() const {
    return ui_->detail_busy_;
}
void AppWindow::set_detail_busy(bool value) {
    ui_->write(ui_->detail_busy_, value, &WindowInterface::detailBusyChanged);
}
SharedList<WindowImage> AppWindow::get_detail_screenshots() const {
    return ui_->detail_screenshots_;
}
void AppWindow::set_detail_screenshots(SharedList<WindowImage> value) {
    // Unlike the other setters this always notifies, even for an equal list; views then read the
    // URLs through detailScreenshots.
    ui_->detail_screenshots_ = std::move(value);
    emit ui_->detailScreenshotsChanged();
}

QString AppWindow::get_preferred_provider() const {
    return ui_->preferred_provider_;
}
void AppWindow::set_preferred_provider(QString value) {
    ui_->write(ui_->preferred_provider_, std::move(value),
               &WindowInterface::preferredProviderChanged);
}
bool AppWindow::get_ignore_native_preference() const {
    return ui_->ignore_native_preference_;
}
void AppWindow::set_ignore_native_preference(bool value) {
    ui_->write(ui_->ignore_native_preference_, value,
               &WindowInterface::ignoreNativePreferenceChanged);
}

SharedList<TransactionItem> AppWindow::get_active_transactions() const {
    return ui_->active_transactions_;
}
void AppWindow::set_active_transactions(SharedList<TransactionItem> value) {
    // Each of the three transaction sections has its own model, so each setter rebuilds only its
    // own section.
    ui_->write_list(ui_->active_transactions_, std::move(value), ui_->active_transactions_model_);
}
SharedList<TransactionItem> AppWindow::get_pending_transactions() const {
    return ui_->pending_transactions_;
}
void AppWindow::set_pending_transactions(SharedList<TransactionItem> value) {
    ui_->write_list(ui_->pending_transactions_, std::move(value), ui_->pending_transactions_model_);
}
SharedList<TransactionItem> AppWindow::get_completed_transactions() const {
    return ui_->completed_transactions_;
}
void AppWindow::set_completed_transactions(SharedList<TransactionItem> value) {
    ui_->write_list(ui_->completed_transactions_, std::move(value),
                    ui_->completed_transactions_model_);
}
SharedList<PackageItem> AppWindow::get_available_updates() const {
    return ui_->available_updates_;
}
void AppWindow::set_available_updates(SharedList<PackageItem> value) {
    ui_->write_list(ui_->available_updates_, std::move(value), ui_->available_updates_model_);
}
bool AppWindow::get_updating_all() const {
    return ui_->updating_all_;
}
void AppWindow::set_updating_all(bool value) {
    ui_->write(ui_->updating_all_, value, &WindowInterface::updatingAllChanged);
}
bool AppWindow::get_checking_updates() const {
    return ui_->checking_updates_;
}
void AppWindow::set_checking_updates(bool value) {
    ui_->write(ui_->checking_updates_, value, &WindowInterface::checkingUpdatesChanged);
}
int AppWindow::get_unfinished_count() const {
    return ui_->unfinished_count_;
}
void AppWindow::set_unfinished_count(int value) {
    ui_->write(ui_->unfinished_count_, value, &WindowInterface::unfinishedCountChanged);
}

QString AppWindow::get_install_file_name() const {
    return ui_->install_file_name_;
}
void AppWindow::set_install_file_name(QString value) {
    ui_->write(ui_->install_file_name_, std::move(value), &WindowInterface::installFileNameChanged);
}
QString AppWindow::get_install_file_path() const {
    return ui_->install_file_path_;
}
void AppWindow::set_install_file_path(QString value) {
    ui_->write(ui_->install_file_path_, std::move(value), &WindowInterface::installFilePathChanged);
}
bool AppWindow::get_install_file_is_appimage() const {
    return ui_->install_file_is_appimage_;
}
void AppWindow::set_install_file_is_appimage(bool value) {
    ui_->write(ui_->install_file_is_appimage_, value,
               &WindowInterface::installFileIsAppimageChanged);
}
bool AppWindow::get_install_file_has_alternative() const {
    return ui_->install_file_has_alternative_;
}
void AppWindow::set_install_file_has_alternative(bool value) {
    ui_->write(ui_->install_file_has_alternative_, value,
               &WindowInterface::installFileHasAlternativeChanged);
}
bool AppWindow::get_install_file_alternative_searched() const {
    return ui_->install_file_alternative_searched_;
}
void AppWindow::set_install_file_alternative_searched(bool value) {
    ui_->write(ui_->install_file_alternative_searched_, value,
               &WindowInterface::installFileAlternativeSearchedChanged);
}
QString AppWindow::get_install_file_alternative_id() const {
    return ui_->install_file_alternative_id_;
}
void AppWindow::set_install_file_alternative_id(QString value) {
    ui_->write(ui_->install_file_alternative_id_, std::move(value),
               &WindowInterface::installFileAlternativeIdChanged);
}
QString AppWindow::get_install_file_alternative_name() const {
    return ui_->install_file_alternative_name_;
}
void AppWindow::set_install_file_alternative_name(QString value) {
    ui_->write(ui_->install_file_alternative_name_, std::move(value),
               &WindowInterface::installFileAlternativeNameChanged);
}

QString AppWindow::get_install_flatpakref_name() const {
    return ui_->install_flatpakref_name_;
}
void AppWindow::set_install_flatpakref_name(QString value) {
    ui_->write(ui_->install_flatpakref_name_, std::move(value),
               &WindowInterface::installFlatpakrefNameChanged);
}
QString AppWindow::get_install_flatpakref_title() const {
    return ui_->install_flatpakref_title_;
}
void AppWindow::set_install_flatpakref_title(QString value) {
    ui_->write(ui_->install_flatpakref_title_, std::move(value),
               &WindowInterface::installFlatpakrefTitleChanged);
}
QString AppWindow::get_install_flatpakref_url() const {
    return ui_->install_flatpakref_url_;
}
void AppWindow::set_install_flatpakref_url(QString value) {
    ui_->write(ui_->install_flatpakref_url_, std::move(value),
               &WindowInterface::installFlatpakrefUrlChanged);
}

// Handler registration.

void AppWindow::on_back_to_home(std::function<void()> handler) {
    // A later registration replaces the earlier one, and an empty function switches the signal
    // off; the handler runs on the interface's thread, from the forwarded signal.
    handlers_->back_to_home = std::move(handler);
}
void AppWindow::on_cancel_requested(std::function<void(QString)> handler) {
    handlers_->cancel_requested = std::move(handler);
}
void AppWindow::on_cancel_queued_requested(std::function<void(QString)> handler) {
    handlers_->cancel_queued_requested = std::move(handler);
}
void AppWindow::on_category_selected(std::function<void(QString)> handler) {
    handlers_->category_selected = std::move(handler);
}
void AppWindow::on_clear_completed_requested(std::function<void()> handler) {
    handlers_->clear_completed_requested = std::move(handler);
}
void AppWindow::on_detail_requested(std::function<void(QString)> handler) {
    handlers_->detail_requested = std::move(handler);
}
void AppWindow::on_home_clicked(std::function<void()> handler) {
    handlers_->home_clicked = std::move(handler);
}
void AppWindow::on_install_file_appimage_requested(std::function<void()> handler) {
    handlers_->install_file_appimage_requested = std::move(handler);
}
void AppWindow::on_install_file_cancelled(std::function<void()> handler) {
    handlers_->install_file_cancelled = std::move(handler);
}
void AppWindow::on_install_file_distrobox_requested(std::function<void()> handler) {
    handlers_->install_file_distrobox_requested = std::move(handler);
}
void AppWindow::on_install_file_flatpak_requested(std::function<void()> handler) {
    handlers_->install_file_flatpak_requested = std::move(handler);
}
void AppWindow::on_install_flatpakref_cancelled(std::function<void()> handler) {
    handlers_->install_flatpakref_cancelled = std::move(handler);
}
void AppWindow::on_install_flatpakref_confirmed(std::function<void()> handler) {
    handlers_->install_flatpakref_confirmed = std::move(handler);
}
// The forwarding lambda reads this slot each time the signal fires, so registering after create
// takes effect without reconnecting.
void AppWindow::on_install_requested(std::function<void(QString)> handler) {
    handlers_->install_requested = std::move(handler);
}
void AppWindow::on_open_url(std::function<void(QString)> handler) {
    handlers_->open_url = std::move(handler);
}
void AppWindow::on_refresh_requested(std::function<void()> handler) {
    handlers_->refresh_requested = std::move(handler);
}
void AppWindow::on_refresh_updates_requested(std::function<void()> handler) {
    handlers_->refresh_updates_requested = std::move(handler);
}
void AppWindow::on_remove_requested(std::function<void(QString)> handler) {
    handlers_->remove_requested = std::move(handler);
}
void AppWindow::on_save_settings(std::function<void(QString, bool)> handler) {
    handlers_->save_settings = std::move(handler);
}
void AppWindow::on_search_requested(std::function<void(QString)> handler) {
    handlers_->search_requested = std::move(handler);
}
void AppWindow::on_update_all_requested(std::function<void()> handler) {
    handlers_->update_all_requested = std::move(handler);
}
void AppWindow::on_update_requested(std::function<void(QString)> handler) {
    handlers_->update_requested = std::move(handler);
}

}  // namespace vorel::frontend
