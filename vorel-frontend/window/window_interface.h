/*
 * Declares the object the markup binds to as `ui`. Plain properties are stored members, written
 * through write() so that they notify only on change. List properties are CONSTANT RecordListModel
 * pointers whose contents write_list refreshes, and images are exposed as provider URLs. The
 * friend AppWindow writes the private state, while the markup reads the properties, calls the Back
 * handlers and the models' get, and fires the request signals.
 */
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "vorel-frontend/window/record_list_model.h"
#include "vorel-frontend/window/shared_list.h"
#include "vorel-frontend/window/window_records.h"

namespace vorel::frontend {

class AppWindow;

// Everything the window shows and every request it reports, as one object that the markup binds
// to (the root component's `ui`). The controller never touches it directly: it goes through the
// AppWindow facade. Properties are the window's state; signals are the window's callbacks, fired
// by the markup. Main thread only.
class WindowInterface : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString currentPage MEMBER current_page_ NOTIFY currentPageChanged)
    Q_PROPERTY(QString previousPage MEMBER previous_page_ NOTIFY previousPageChanged)
    Q_PROPERTY(QString statusText MEMBER status_text_ NOTIFY statusTextChanged)
    Q_PROPERTY(int updateCount MEMBER update_count_ NOTIFY updateCountChanged)
    Q_PROPERTY(QString homeIcon READ homeIcon NOTIFY homeIconChanged)
    Q_PROPERTY(QString searchIcon READ searchIcon NOTIFY searchIconChanged)
    Q_PROPERTY(QString settingsIcon READ settingsIcon NOTIFY settingsIconChanged)
    Q_PROPERTY(bool homeLoading MEMBER home_loading_ NOTIFY homeLoadingChanged)
    Q_PROPERTY(vorel::frontend::RecordListModel* popularApps READ popularApps CONSTANT)
    Q_PROPERTY(vorel::frontend::RecordListModel* recentApps READ recentApps CONSTANT)
    Q_PROPERTY(vorel::frontend::RecordListModel* categories READ categories CONSTANT)
    Q_PROPERTY(bool listLoading MEMBER list_loading_ NOTIFY listLoadingChanged)
    Q_PROPERTY(vorel::frontend::RecordListModel* packageRows READ packageRows CONSTANT)
    Q_PROPERTY(QVariantMap detail READ detail NOTIFY detailChanged)
    Q_PROPERTY(bool detailLoading MEMBER detail_loading_ NOTIFY detailLoadingChanged)
    Q_PROPERTY(bool detailBusy MEMBER detail_busy_ NOTIFY detailBusyChanged)
    Q_PROPERTY(QStringList detailScreenshots READ detailScreenshots NOTIFY detailScreenshotsChanged)
    Q_PROPERTY(QString preferredProvider MEMBER preferred_provider_ NOTIFY preferredProviderChanged)
    Q_PROPERTY(bool ignoreNativePreference MEMBER ignore_native_preference_ NOTIFY
                   ignoreNativePreferenceChanged)
    Q_PROPERTY(
        vorel::frontend::RecordListModel* activeTransactions READ activeTransactions CONSTANT)
    Q_PROPERTY(
        vorel::frontend::RecordListModel* pendingTransactions READ pendingTransactions CONSTANT)
    Q_PROPERTY(
        vorel::frontend::RecordListModel* completedTransactions READ completedTransactions CONSTANT)
    Q_PROPERTY(vorel::frontend::RecordListModel* availableUpdates READ availableUpdates CONSTANT)
    Q_PROPERTY(bool updatingAll MEMBER updating_all_ NOTIFY updatingAllChanged)
    Q_PROPERTY(bool checkingUpdates MEMBER checking_updates_ NOTIFY checkingUpdatesChanged)
    Q_PROPERTY(int unfinishedCount MEMBER unfinished_count_ NOTIFY unfinishedCountChanged)
    Q_PROPERTY(QString installFileName MEMBER install_file_name_ NOTIFY installFileNameChanged)
    Q_PROPERTY(QString installFilePath MEMBER install_file_path_ NOTIFY installFilePathChanged)
    Q_PROPERTY(bool installFileIsAppimage MEMBER install_file_is_appimage_ NOTIFY
                   installFileIsAppimageChanged)
    Q_PROPERTY(bool installFileHasAlternative MEMBER install_file_has_alternative_ NOTIFY
                   installFileHasAlternativeChanged)
    Q_PROPERTY(bool installFileAlternativeSearched MEMBER install_file_alternative_searched_ NOTIFY
                   installFileAlternativeSearchedChanged)
    Q_PROPERTY(QString installFileAlternativeId MEMBER install_file_alternative_id_ NOTIFY
                   installFileAlternativeIdChanged)
    Q_PROPERTY(QString installFileAlternativeName MEMBER install_file_alternative_name_ NOTIFY
                   installFileAlternativeNameChanged)
    Q_PROPERTY(QString installFlatpakrefName MEMBER install_flatpakref_name_ NOTIFY
                   installFlatpakrefNameChanged)
    Q_PROPERTY(QString installFlatpakrefTitle MEMBER install_flatpakref_title_ NOTIFY
                   installFlatpakrefTitleChanged)
    Q_PROPERTY(QString installFlatpakrefUrl MEMBER install_flatpakref_url_ NOTIFY
                   installFlatpakrefUrlChanged)

public:
    // Creates the eight models and sets their key fields; every other member keeps its
    // initialiser.
    explicit WindowInterface(QObject* parent = nullptr);

    QString homeIcon() const { return home_icon_.url(); }
    QString searchIcon() const { return search_icon_.url(); }
    QString settingsIcon() const { return settings_icon_.url(); }
    // Each model pointer is set once, in the constructor, which is why these properties are
    // CONSTANT. Views bind to one model for good and follow its row signals rather than a property
    // change.
    RecordListModel* popularApps() const { return popular_apps_model_; }
    RecordListModel* recentApps() const { return recent_apps_model_; }
    RecordListModel* categories() const { return categories_model_; }
    RecordListModel* packageRows() const { return package_rows_model_; }
    // The map is rebuilt from detail_ on every read; the markup hears of a change only through
    // detailChanged.
    QVariantMap detail() const;
    // Returns one provider URL per screenshot, in list order, rebuilt on every read.
    QStringList detailScreenshots() const;
    RecordListModel* activeTransactions() const { return active_transactions_model_; }
    RecordListModel* pendingTransactions() const { return pending_transactions_model_; }
    RecordListModel* completedTransactions() const { return completed_transactions_model_; }
    RecordListModel* availableUpdates() const { return available_updates_model_; }

    // The detail page's Back: to previous-page, through back_to_home when that is "home"; home
    // instead when previous-page is the detail page itself.
    Q_INVOKABLE void detailBack();
    // The settings page's Back: to previous-page without a callback; home instead when
    // previous-page is the settings page itself.
    Q_INVOKABLE void settingsBack();

signals:
    // The window's callbacks, in alphabetical order; fired by the markup.
    void backToHome();
    // A queued row's Cancel while its transaction id is still empty (the row's key).
    void cancelQueuedRequested(const QString& rowKey);
    // Unlike cancelQueuedRequested, this carries the daemon's transaction id, which a row has only
    // once the daemon has answered.
    void cancelRequested(const QString& transactionId);
    void categorySelected(const QString& categoryKey);
    void clearCompletedRequested();
    void detailRequested(const QString& packageId);
    void homeClicked();
    void installFileAppimageRequested();
    void installFileCancelled();
    void installFileDistroboxRequested();
    void installFileFlatpakRequested();
    void installFlatpakrefCancelled();
    void installFlatpakrefConfirmed();
    void installRequested(const QString& packageId);
    void openUrl(const QString& url);
    void refreshRequested();
    void refreshUpdatesRequested();
    void removeRequested(const QString& packageId);
    void saveSettings(const QString& providerName, bool ignoreNativePreference);
    void searchRequested(const QString& query);
    void updateAllRequested();
    void updateRequested(const QString& packageId);

    // Property change notifications.
    void currentPageChanged();
    void previousPageChanged();
    void statusTextChanged();
    void updateCountChanged();
    void homeIconChanged();
    void searchIconChanged();
    void settingsIconChanged();
    void homeLoadingChanged();
    void listLoadingChanged();
    void detailChanged();
    void detailLoadingChanged();
    void detailBusyChanged();
    void detailScreenshotsChanged();
    void preferredProviderChanged();
    void ignoreNativePreferenceChanged();
    void updatingAllChanged();
    void checkingUpdatesChanged();
    void unfinishedCountChanged();
    void installFileNameChanged();
    void installFilePathChanged();
    void installFileIsAppimageChanged();
    void installFileHasAlternativeChanged();
    void installFileAlternativeSearchedChanged();
    void installFileAlternativeIdChanged();
    void installFileAlternativeNameChanged();
    void installFlatpakrefNameChanged();
    void installFlatpakrefTitleChanged();
    void installFlatpakrefUrlChanged();

private:
    // AppWindow reaches the private members directly. Assigning one without write() or
    // write_list() would leave bindings or models stale.
    friend class AppWindow;

    // Stores a value and notifies only when it changed.
    template <class T>
    void write(T& member, T value, void (WindowInterface::*changed)()) {
        // Equal values emit nothing, so setting the same page twice retriggers no bindings.
        // Records holding a WindowImage compare it by identity, so a new image with the same
        // pixels still notifies.
        if (member == value)
            return;
        member = std::move(value);
        // The pointer-to-member lets one helper emit whichever notifier the caller names, for
        // example &WindowInterface::statusTextChanged.
        emit(this->*changed)();
    }
    // Unlike write(), this has no early exit for an equal list, so a list whose model has no key
    // field is always handed to replace_rows.
    template <class T>
    void write_list(SharedList<T>& member, SharedList<T> value, RecordListModel* model);

    // Page names are plain strings; "home" is the start page.
    QString current_page_ = QStringLiteral("home");
    QString previous_page_ = QStringLiteral("home");
    QString status_text_ = QStringLiteral("Ready");
    int update_count_ = 0;
    // These start empty, so the icon properties start as empty URLs and show nothing.
    WindowImage home_icon_;
    WindowImage search_icon_;
    WindowImage settings_icon_;
    bool home_loading_ = false;
    SharedList<AppCardData> popular_apps_;
    SharedList<AppCardData> recent_apps_;
    SharedList<CategoryItem> categories_;
    bool list_loading_ = false;
    SharedList<PackageItem> package_rows_;
    AppDetailData detail_;
    bool detail_loading_ = false;
    bool detail_busy_ = false;
    // Keeping the WindowImage values here keeps their registry entries alive, and so the URLs that
    // detailScreenshots hands out stay servable.
    SharedList<WindowImage> detail_screenshots_;
    QString preferred_provider_ = QStringLiteral("Flatpak");
    bool ignore_native_preference_ = false;
    // These three lists and available_updates_ have key-matched models, so their rows can change
    // in place. The other lists are replaced whole on each write.
    SharedList<TransactionItem> active_transactions_;
    SharedList<TransactionItem> pending_transactions_;
    SharedList<TransactionItem> completed_transactions_;
    SharedList<PackageItem> available_updates_;
    bool updating_all_ = false;
    bool checking_updates_ = false;
    int unfinished_count_ = 0;
    // The install_file_* members describe the file offered for installation, and the
    // install_flatpakref_* members the flatpakref being confirmed. The markup answers through the
    // matching install* signals.
    QString install_file_name_;
    QString install_file_path_;
    bool install_file_is_appimage_ = false;
    bool install_file_has_alternative_ = false;
    bool install_file_alternative_searched_ = false;
    QString install_file_alternative_id_;
    QString install_file_alternative_name_;
    QString install_flatpakref_name_;
    QString install_flatpakref_title_;
    QString install_flatpakref_url_;

    // These are created in the constructor with this as parent, so they live as long as this
    // object and are not null.
    RecordListModel* popular_apps_model_;
    RecordListModel* recent_apps_model_;
    RecordListModel* categories_model_;
    RecordListModel* package_rows_model_;
    RecordListModel* active_transactions_model_;
    RecordListModel* pending_transactions_model_;
    RecordListModel* completed_transactions_model_;
    RecordListModel* available_updates_model_;
};

}  // namespace vorel::frontend
