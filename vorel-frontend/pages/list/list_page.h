#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QProperty>
#include <QString>

#include "vorel-frontend/common/download_scope.h"
#include "vorel-frontend/window/page_list.h"

namespace vorel::frontend {

// The list page (`ui.list`): search, category and installed results; its mode is the window's
// current page. Its rows' requests are the window's (details, install, remove, update).
class ListPage : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool loading MEMBER loading NOTIFY loadingChanged)
    Q_PROPERTY(vorel::frontend::RecordListModel* packageRows READ packageRowsModel CONSTANT)
    Q_PROPERTY(QString failure MEMBER failure NOTIFY failureChanged)

signals:
    void loadingChanged();
    void failureChanged();

public:
    explicit ListPage(QObject* parent = nullptr) : QObject(parent) {}

    Q_OBJECT_BINDABLE_PROPERTY(ListPage, bool, loading, &ListPage::loadingChanged)
    PageList<PackageItem> package_rows{this};
    // Why the last list could not be had (empty when it was read): an empty list is then no
    // answer, and the page says so rather than "nothing installed" or "nothing found".
    Q_OBJECT_BINDABLE_PROPERTY(ListPage, QString, failure, &ListPage::failureChanged)
    // The web icons of the rows shown now, and the watch that stops them when the window leaves
    // the list (list_downloads.h).
    DownloadScope icon_downloads;
    QMetaObject::Connection page_watch;

    RecordListModel* packageRowsModel() const { return package_rows.model(); }
};

}  // namespace vorel::frontend
