#pragma once

#include <QtQml/qqmlregistration.h>
#include <QImage>
#include <QQuickPaintedItem>
#include <QString>

namespace vorel::frontend {

// One of the window's images ("image://vorel/<n>") drawn inside a rectangle with rounded
// corners: the toolkit clips only to plain rectangles. It covers its box (aspect ratio kept, the
// overflow cut equally on both sides) or, with cover false, fits inside it. The pixels are the
// window's own, shared, not a copy; the item keeps them alive only while it exists.
class RoundedImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(bool cover READ cover WRITE setCover NOTIFY coverChanged)
    // Whether source named an image that exists.
    Q_PROPERTY(bool loaded READ loaded NOTIFY sourceChanged)

public:
    explicit RoundedImage(QQuickItem* parent = nullptr);

    QString source() const { return source_; }
    void setSource(const QString& source);
    qreal radius() const { return radius_; }
    void setRadius(qreal radius);
    bool cover() const { return cover_; }
    void setCover(bool cover);
    bool loaded() const { return !image_.isNull(); }

    void paint(QPainter* painter) override;

signals:
    void sourceChanged();
    void radiusChanged();
    void coverChanged();

private:
    QString source_;
    qreal radius_ = 0;
    bool cover_ = true;
    QImage image_;
    // The image scaled to the size last drawn, so that repaints do not scale again.
    QImage scaled_;
};

}  // namespace vorel::frontend
