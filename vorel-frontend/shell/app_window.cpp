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

#include "vorel-frontend/shell/window_interface.h"
#include "vorel-frontend/window/window_image_provider.h"

namespace vorel::frontend {

// Shared by the window and its weak handles. The window clears it under the lock before it is
// destroyed, so a thread that posts under the lock always posts to a live receiver; Qt drops
// events still queued for a receiver when it is destroyed.
struct WindowAnchor {
    std::mutex mutex;
    AppWindow* window = nullptr;
    QObject* receiver = nullptr;
};

namespace {

constexpr auto kRootComponent = "qrc:/qt/qml/Vorel/AppWindow.qml";
constexpr auto kLogo = ":/qt/qml/Vorel/images/logo.svg";

bool on_main_thread() {
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

}  // namespace

AppWindow* AppWindowWeak::upgrade() const {
    if (!anchor_ || !on_main_thread())
        return nullptr;
    std::lock_guard lock(anchor_->mutex);
    return anchor_->window;
}

bool AppWindowWeak::post(std::function<void(AppWindow&)> fn) const {
    if (!anchor_ || !fn)
        return false;
    std::lock_guard lock(anchor_->mutex);
    if (!anchor_->receiver)
        return false;
    QMetaObject::invokeMethod(
        anchor_->receiver,
        [anchor = anchor_, fn = std::move(fn)] {
            AppWindow* window = nullptr;
            {
                std::lock_guard inner(anchor->mutex);
                window = anchor->window;
            }
            if (window)
                fn(*window);
        },
        Qt::QueuedConnection);
    return true;
}

AppWindow::AppWindow() : anchor_(std::make_shared<WindowAnchor>()) {
    auto ui = std::make_unique<WindowInterface>();
    state_ = ui.get();
    ui_ = std::move(ui);
}

Expected<std::unique_ptr<AppWindow>, PlatformError> AppWindow::create() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return PlatformError{QStringLiteral("No windowing backend: the application is not set up")};
    }
    if (QQuickStyle::name().isEmpty())
        QQuickStyle::setStyle(QStringLiteral("Fusion"));

    std::unique_ptr<AppWindow> self(new AppWindow);
    self->engine_ = std::make_unique<QQmlEngine>();
    self->engine_->addImportPath(QStringLiteral("qrc:/qt/qml"));
    WindowImageProvider::install(*self->engine_);
    QQmlEngine::setObjectOwnership(self->ui_.get(), QQmlEngine::CppOwnership);

    QQmlComponent component(self->engine_.get(), QUrl(QString::fromLatin1(kRootComponent)));
    if (component.isError())
        return PlatformError{component.errorString()};
    std::unique_ptr<QObject> root(component.createWithInitialProperties(
        {{QStringLiteral("ui"),
          QVariant::fromValue(qobject_cast<WindowInterface*>(self->ui_.get()))}}));
    if (!root)
        return PlatformError{component.errorString()};
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    if (!window)
        return PlatformError{QStringLiteral("The window component is not a window")};
    root.release();
    self->window_.reset(window);
    window->setIcon(QIcon(QString::fromLatin1(kLogo)));
    window->create();
    if (!window->handle())
        return PlatformError{QStringLiteral("The window could not be created")};

    {
        std::lock_guard lock(self->anchor_->mutex);
        self->anchor_->window = self.get();
        self->anchor_->receiver = self->ui_.get();
    }
    return self;
}

AppWindow::~AppWindow() {
    {
        std::lock_guard lock(anchor_->mutex);
        anchor_->window = nullptr;
        anchor_->receiver = nullptr;
    }
    window_.reset();
    engine_.reset();
    ui_.reset();
}

Expected<void, PlatformError> AppWindow::run() {
    window_->show();
    if (!window_->isVisible())
        return PlatformError{QStringLiteral("The window could not be shown")};
    const int status = QGuiApplication::exec();
    window_->hide();
    if (status != 0) {
        return PlatformError{QStringLiteral("The event loop ended with status %1").arg(status)};
    }
    return {};
}

AppWindowWeak AppWindow::as_weak() const {
    return AppWindowWeak(anchor_);
}

QQuickWindow* AppWindow::quick_window() const {
    return window_.get();
}

}  // namespace vorel::frontend
