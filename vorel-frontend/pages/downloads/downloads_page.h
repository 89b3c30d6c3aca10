#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QProperty>

#include "vorel-frontend/window/page_list.h"

namespace vorel::frontend {

// The downloads and updates page (`ui.downloads`). Its update rows' Update is the window's
// update request; its "Check for Updates" is the window's refresh of the updates.
class DownloadsPage : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(vorel::frontend::RecordListModel* activeTransactions READ activeModel CONSTANT)
    Q_PROPERTY(vorel::frontend::RecordListModel* pendingTransactions READ pendingModel CONSTANT)
    Q_PROPERTY(vorel::frontend::RecordListModel* completedTransactions READ completedModel CONSTANT)
    Q_PROPERTY(vorel::frontend::RecordListModel* availableUpdates READ updatesModel CONSTANT)
    Q_PROPERTY(bool updatingAll MEMBER updating_all NOTIFY updatingAllChanged)
    Q_PROPERTY(bool checkingUpdates MEMBER checking_updates NOTIFY checkingUpdatesChanged)

signals:
    void cancelRequested(const QString& transactionId);
    // Cancel of a queued row whose transaction id is not known yet; the row's key names it.
    void cancelQueuedRequested(const QString& rowKey);
    void clearCompletedRequested();
    void updateAllRequested();
    void updatingAllChanged();
    void checkingUpdatesChanged();

public:
    explicit DownloadsPage(QObject* parent = nullptr) : QObject(parent) {}

    // Transaction rows change in place as their progress moves; update rows leave one by one.
    PageList<TransactionItem> active_transactions{this, "key"};
    PageList<TransactionItem> pending_transactions{this, "key"};
    PageList<TransactionItem> completed_transactions{this, "key"};
    PageList<PackageItem> available_updates{this, "id"};
    Q_OBJECT_BINDABLE_PROPERTY(DownloadsPage, bool, updating_all,
                               &DownloadsPage::updatingAllChanged)
    Q_OBJECT_BINDABLE_PROPERTY(DownloadsPage, bool, checking_updates,
                               &DownloadsPage::checkingUpdatesChanged)

    RecordListModel* activeModel() const { return active_transactions.model(); }
    RecordListModel* pendingModel() const { return pending_transactions.model(); }
    RecordListModel* completedModel() const { return completed_transactions.model(); }
    RecordListModel* updatesModel() const { return available_updates.model(); }
};

}  // namespace vorel::frontend
