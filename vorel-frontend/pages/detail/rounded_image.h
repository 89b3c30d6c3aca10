#pragma once

#include <QtQml/qqmlregistration.h>
#include <QFutureWatcher>
#include <QImage>
#include <QQuickPaintedItem>
#include <QString>

namespace vorel::frontend {

// One of the window's images ("image://vorel/<n>") drawn inside a rectangle with rounded
// corners: the toolkit clips only to plain rectangles. It covers its box (aspect ratio kept, the
// overflow cut equally on both sides) or, with cover false, fits inside it. The pixels are the
// window's own, shared, not a copy; the item keeps them alive only while it exists. Scaling to
// the box runs on a worker thread; until it is done the item draws nothing. What it holds scaled
// is never larger than its box, whatever the picture's aspect ratio: a covering picture is cut to
// the box's shape before it is scaled, so a 624 x 1 strip costs what a photo does. Main thread.
class RoundedImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(bool cover READ cover WRITE setCover NOTIFY coverChanged)
    // Whether source named an image that exists.
    Q_PROPERTY(bool loaded READ loaded NOTIFY sourceChanged)
    // Whether the picture, scaled for the item's present size, is ready to be drawn.
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    // The size of the scaled picture the item holds (empty until ready).
    Q_PROPERTY(QSize pictureSize READ pictureSize NOTIFY readyChanged)

public:
    explicit RoundedImage(QQuickItem* parent = nullptr);

    QString source() const { return source_; }
    void setSource(const QString& source);
    qreal radius() const { return radius_; }
    void setRadius(qreal radius);
    bool cover() const { return cover_; }
    void setCover(bool cover);
    bool loaded() const { return !image_.isNull(); }
    bool ready() const { return !scaled_.isNull() && scaled_.size() == target_size(); }
    QSize pictureSize() const { return scaled_.size(); }

    void paint(QPainter* painter) override;

signals:
    void sourceChanged();
    void radiusChanged();
    void coverChanged();
    void readyChanged();

protected:
    void geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) override;

private:
    // The size the image takes when scaled for the item's box (covering: the box itself, fitting:
    // the largest size inside it); empty without an image or box.
    QSize target_size() const;
    // The part of the image that is scaled: all of it when fitting, the centred part of the box's
    // shape when covering.
    QRect source_rect() const;
    // Starts scaling for the present source and size unless that is done or under way.
    void rescale();

    QString source_;
    qreal radius_ = 0;
    bool cover_ = true;
    QImage image_;
    QImage scaled_;       // the image scaled to target_size(), once ready
    QSize scaling_size_;  // the size a running job scales to
    // Counts changes of source and fill, so that a job started before one is not used after it.
    quint64 generation_ = 0;
    quint64 scaling_generation_ = 0;
    QFutureWatcher<QImage> job_;
};

}  // namespace vorel::frontend
