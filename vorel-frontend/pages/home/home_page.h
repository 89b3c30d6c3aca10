#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QProperty>

#include "vorel-frontend/window/page_list.h"

namespace vorel::frontend {

// The home page (`ui.home`): Popular, Recently Added and the category tiles.
class HomePage : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool loading MEMBER loading NOTIFY loadingChanged)
    Q_PROPERTY(vorel::frontend::RecordListModel* popularApps READ popularAppsModel CONSTANT)
    Q_PROPERTY(vorel::frontend::RecordListModel* recentApps READ recentAppsModel CONSTANT)
    Q_PROPERTY(vorel::frontend::RecordListModel* categories READ categoriesModel CONSTANT)

signals:
    void categorySelected(const QString& categoryKey);
    void loadingChanged();

public:
    explicit HomePage(QObject* parent = nullptr) : QObject(parent) {}

    Q_OBJECT_BINDABLE_PROPERTY(HomePage, bool, loading, &HomePage::loadingChanged)
    PageList<AppCardData> popular_apps{this};
    PageList<AppCardData> recent_apps{this};
    PageList<CategoryItem> categories{this};

    RecordListModel* popularAppsModel() const { return popular_apps.model(); }
    RecordListModel* recentAppsModel() const { return recent_apps.model(); }
    RecordListModel* categoriesModel() const { return categories.model(); }
};

}  // namespace vorel::frontend
