#include "vorel-frontend/pages/detail/rounded_image.h"

#include <QBrush>
#include <QPainter>
#include <QThreadPool>
#include <QTransform>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>

#include "vorel-frontend/window/window_image_registry.h"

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

// Scaling gets a small pool of its own, so that a page full of pictures never waits behind
// other work, nor holds it up.
QThreadPool& scaling_pool() {
    struct ScalingPool : QThreadPool {
        ScalingPool() { setMaxThreadCount(2); }
    };
    static ScalingPool pool;
    return pool;
}

}  // namespace

RoundedImage::RoundedImage(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setOpaquePainting(false);
    connect(&job_, &QFutureWatcher<QImage>::finished, this, [this] {
        const QSize size = scaling_size_;
        const bool current = scaling_generation_ == generation_;
        scaling_size_ = QSize();
        if (job_.isCanceled() || !current || size != target_size()) {
            rescale();  // the source or the size changed meanwhile
            return;
        }
        scaled_ = job_.result();
        emit readyChanged();
        update();
    });
}

void RoundedImage::setSource(const QString& source) {
    if (source == source_)
        return;
    source_ = source;
    image_ = window_image(source);
    ++generation_;
    const bool was_ready = ready();
    scaled_ = QImage();
    emit sourceChanged();
    if (was_ready)
        emit readyChanged();
    rescale();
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
    ++generation_;
    emit coverChanged();
    rescale();
    update();
}

void RoundedImage::geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) {
    QQuickPaintedItem::geometryChange(new_geometry, old_geometry);
    if (new_geometry.size() != old_geometry.size())
        rescale();
}

QSize RoundedImage::target_size() const {
    if (image_.isNull() || width() <= 0 || height() <= 0)
        return {};
    const QSize box(std::max(1, static_cast<int>(std::lround(width()))),
                    std::max(1, static_cast<int>(std::lround(height()))));
    if (cover_)
        return box;  // the overflow is cut away before scaling, not drawn outside the box
    const qreal scale = std::min(width() / image_.width(), height() / image_.height());
    return {std::clamp(static_cast<int>(std::lround(image_.width() * scale)), 1, box.width()),
            std::clamp(static_cast<int>(std::lround(image_.height() * scale)), 1, box.height())};
}

QRect RoundedImage::source_rect() const {
    const QRect all = image_.rect();
    if (!cover_ || all.isEmpty() || width() <= 0 || height() <= 0)
        return all;
    // The largest part of the box's shape, centred: the rest would be scaled only to be cut.
    const qreal box_ratio = width() / height();
    const qreal image_ratio = static_cast<qreal>(all.width()) / all.height();
    if (image_ratio > box_ratio) {
        const int w =
            std::clamp(static_cast<int>(std::lround(all.height() * box_ratio)), 1, all.width());
        return {(all.width() - w) / 2, 0, w, all.height()};
    }
    const int h =
        std::clamp(static_cast<int>(std::lround(all.width() / box_ratio)), 1, all.height());
    return {0, (all.height() - h) / 2, all.width(), h};
}

void RoundedImage::rescale() {
    const QSize size = target_size();
    if (size.isEmpty() || (scaled_.size() == size && !scaled_.isNull()) || job_.isRunning())
        return;  // nothing to draw, already there, or the running job calls again when done
    scaling_size_ = size;
    scaling_generation_ = generation_;
    // The job holds its own copy of the pixels, so it may end after the item without harm.
    QFuture<QImage> scaling =
        QtConcurrent::run(&scaling_pool(), [image = image_, part = source_rect(), size] {
            const QImage cut = part == image.rect() ? image : image.copy(part);
            return cut.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        });
    job_.setFuture(scaling);
}

void RoundedImage::paint(QPainter* painter) {
    const QRectF box(0, 0, width(), height());
    if (scaled_.isNull() || box.isEmpty())
        return;
    // The picture is the brush of the rounded rectangle: its edges are antialiased, which a
    // clip path is not. A picture scaled for an earlier size is centred as it is until the new
    // one is ready.
    const QPointF origin((box.width() - scaled_.width()) / 2,
                         (box.height() - scaled_.height()) / 2);
    QBrush brush(scaled_);
    brush.setTransform(QTransform::fromTranslate(origin.x(), origin.y()));
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(brush);
    painter->drawRoundedRect(box, radius_, radius_);
}

}  // namespace vorel::frontend
