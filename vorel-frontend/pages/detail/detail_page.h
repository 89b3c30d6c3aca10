#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QProperty>
#include <QStringList>
#include <QVariantMap>

#include "vorel-frontend/window/record_roles.h"
#include "vorel-frontend/window/shared_list.h"
#include "vorel-frontend/window/window_image.h"
#include "vorel-frontend/window/window_records.h"

namespace vorel::frontend {

// The detail page (`ui.detail`): one application, offered by up to three sources.
class DetailPage : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QVariantMap detail READ detailMap NOTIFY detailChanged)
    Q_PROPERTY(bool loading MEMBER loading NOTIFY loadingChanged)
    // A transaction for the application shown is queued or running.
    Q_PROPERTY(bool busy MEMBER busy NOTIFY busyChanged)
    Q_PROPERTY(QStringList screenshots READ screenshotUrls NOTIFY screenshotsChanged)

signals:
    // The website link.
    void openUrl(const QString& url);
    void detailChanged();
    void loadingChanged();
    void busyChanged();
    void screenshotsChanged();

public:
    explicit DetailPage(QObject* parent = nullptr) : QObject(parent) {}

    Q_OBJECT_BINDABLE_PROPERTY(DetailPage, AppDetailData, detail, &DetailPage::detailChanged)
    Q_OBJECT_BINDABLE_PROPERTY(DetailPage, bool, loading, &DetailPage::loadingChanged)
    Q_OBJECT_BINDABLE_PROPERTY(DetailPage, bool, busy, &DetailPage::busyChanged)

    // In display order; every setting notifies, even of the same pictures.
    const SharedList<WindowImage>& screenshots() const { return screenshots_; }
    void set_screenshots(SharedList<WindowImage> images) {
        screenshots_ = std::move(images);
        emit screenshotsChanged();
    }

    QVariantMap detailMap() const { return detail_to_map(detail); }
    QStringList screenshotUrls() const {
        QStringList urls;
        for (const auto& image : screenshots_)
            urls.append(image.url());
        return urls;
    }

private:
    SharedList<WindowImage> screenshots_;
};

}  // namespace vorel::frontend
