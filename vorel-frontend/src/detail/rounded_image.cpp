#include "vorel-frontend/src/detail/rounded_image.h"

#include <QBrush>
#include <QPainter>
#include <QTransform>
#include <cmath>

#include "vorel-frontend/src/window/window_image_registry.h"

namespace vorel::frontend {

namespace {

QImage window_image(const QString& source) {
    static const QString prefix = QStringLiteral("image://vorel/");
    if (!source.startsWith(prefix))
        return {};
    bool ok = false;
    const auto key = source.mid(prefix.size()).toULongLong(&ok);
    if (!ok)
        return {};
    return WindowImageRegistry::find(key).value_or(QImage());
}

}  // namespace

RoundedImage::RoundedImage(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setOpaquePainting(false);
}

void RoundedImage::setSource(const QString& source) {
    if (source == source_)
        return;
    source_ = source;
    image_ = window_image(source);
    scaled_ = QImage();
    emit sourceChanged();
    update();
}

void RoundedImage::setRadius(qreal radius) {
    if (qFuzzyCompare(radius, radius_))
        return;
    radius_ = radius;
    emit radiusChanged();
    update();
}

void RoundedImage::setCover(bool cover) {
    if (cover == cover_)
        return;
    cover_ = cover;
    scaled_ = QImage();
    emit coverChanged();
    update();
}

void RoundedImage::paint(QPainter* painter) {
    const QRectF box(0, 0, width(), height());
    if (image_.isNull() || box.isEmpty())
        return;
    const qreal sx = box.width() / image_.width();
    const qreal sy = box.height() / image_.height();
    const qreal scale = cover_ ? std::max(sx, sy) : std::min(sx, sy);
    const QSize size(std::max(1, static_cast<int>(std::lround(image_.width() * scale))),
                     std::max(1, static_cast<int>(std::lround(image_.height() * scale))));
    if (scaled_.size() != size)
        scaled_ = image_.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    // The picture is the brush of the rounded rectangle: its edges are antialiased, which a
    // clip path is not.
    const QPointF origin((box.width() - size.width()) / 2, (box.height() - size.height()) / 2);
    QBrush brush(scaled_);
    brush.setTransform(QTransform::fromTranslate(origin.x(), origin.y()));
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(brush);
    painter->drawRoundedRect(box, radius_, radius_);
}

}  // namespace vorel::frontend
