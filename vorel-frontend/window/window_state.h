#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QProperty>
#include <QString>

#include "vorel-frontend/window/page_id.h"
#include "vorel-frontend/window/window_image.h"

namespace vorel::frontend {

// What the whole window shows and hears, whatever the page: which page is shown and which one
// Back returns to, the status line, the top bar, and the requests that several pages raise (a
// package's details, install, remove and update) or that come from the top bar. The markup reads
// it as `ui`; each page has its own object besides (`ui.home`, `ui.list`, ...). Main thread only.
class WindowState : public QObject {
    Q_OBJECT
    QML_ANONYMOUS

    // The two the markup writes itself (the top bar and the detail requests).
    Q_PROPERTY(vorel::frontend::page_id::Value currentPage READ currentPage WRITE setCurrentPage
                   NOTIFY currentPageChanged)
    Q_PROPERTY(vorel::frontend::page_id::Value previousPage READ previousPage WRITE setPreviousPage
                   NOTIFY previousPageChanged)
    Q_PROPERTY(QString statusText MEMBER status_text NOTIFY statusTextChanged)
    Q_PROPERTY(int updateCount MEMBER update_count NOTIFY updateCountChanged)
    Q_PROPERTY(QString homeIcon READ homeIconUrl NOTIFY homeIconChanged)
    Q_PROPERTY(QString searchIcon READ searchIconUrl NOTIFY searchIconChanged)
    Q_PROPERTY(QString settingsIcon READ settingsIconUrl NOTIFY settingsIconChanged)

signals:
    // Requests, fired by the markup.
    void backToHome();
    void homeClicked();
    void searchRequested(const QString& query);
    // The top bar's "Installed".
    void refreshRequested();
    // The top bar's "Downloads & Updates" and the downloads page's "Check for Updates".
    void refreshUpdatesRequested();
    // A list row or a home card; the controller fires it itself too, without touching
    // previous-page.
    void detailRequested(const QString& packageId);
    // From a list row, the detail page or an update row.
    void installRequested(const QString& packageId);
    void removeRequested(const QString& packageId);
    void updateRequested(const QString& packageId);

    void currentPageChanged();
    void previousPageChanged();
    void statusTextChanged();
    void updateCountChanged();
    void homeIconChanged();
    void searchIconChanged();
    void settingsIconChanged();

public:
    explicit WindowState(QObject* parent = nullptr) : QObject(parent) {}

    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(WindowState, PageId, current_page, PageId::Home,
                                         &WindowState::currentPageChanged)
    // The page that the detail and settings pages' Back returns to.
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(WindowState, PageId, previous_page, PageId::Home,
                                         &WindowState::previousPageChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(WindowState, QString, status_text, QStringLiteral("Ready"),
                                         &WindowState::statusTextChanged)
    // Available updates, counted on the top bar.
    Q_OBJECT_BINDABLE_PROPERTY(WindowState, int, update_count, &WindowState::updateCountChanged)
    // Drawn in the text colour on the top bar's buttons.
    Q_OBJECT_BINDABLE_PROPERTY(WindowState, WindowImage, home_icon, &WindowState::homeIconChanged)
    Q_OBJECT_BINDABLE_PROPERTY(WindowState, WindowImage, search_icon,
                               &WindowState::searchIconChanged)
    Q_OBJECT_BINDABLE_PROPERTY(WindowState, WindowImage, settings_icon,
                               &WindowState::settingsIconChanged)

    PageId currentPage() const { return current_page; }
    void setCurrentPage(PageId page) { current_page = page; }
    PageId previousPage() const { return previous_page; }
    void setPreviousPage(PageId page) { previous_page = page; }
    QString homeIconUrl() const { return home_icon.value().url(); }
    QString searchIconUrl() const { return search_icon.value().url(); }
    QString settingsIconUrl() const { return settings_icon.value().url(); }

    // The detail page's Back: to previous-page, through back_to_home when that is the home page;
    // home instead when previous-page is the detail page itself.
    Q_INVOKABLE void detailBack();
    // The settings page's Back: to previous-page without a callback; home instead when
    // previous-page is the settings page itself.
    Q_INVOKABLE void settingsBack();
};

}  // namespace vorel::frontend
