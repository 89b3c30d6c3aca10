#include "vorel-frontend/window/window_image_provider.h"

#include <QColor>
#include <QImageReader>
#include <QPainter>
#include <QQmlEngine>

#include "vorel-frontend/window/window_image_registry.h"

namespace vorel::frontend {
namespace {

QImage fit(QImage image, const QSize& requested) {
    // An invalid or empty request means the view wants the natural size, so the image is returned
    // unscaled. Otherwise it is fitted inside the box keeping its aspect ratio: 64x32 asked for
    // 16x16 gives 16x8.
    if (image.isNull() || !requested.isValid() || requested.isEmpty())
        return image;
    if (requested == image.size())
        return image;
    return image.scaled(requested, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QImage registry_image(const QString& key_text, const QSize& requested) {
    bool ok = false;
    const auto key = key_text.toULongLong(&ok);
    if (!ok)
        return {};
    auto image = WindowImageRegistry::find(key);
    if (!image)
        return {};
    return fit(*image, requested);
}

QImage resource_image(const QString& path, const QSize& requested) {
    QImageReader reader(QStringLiteral(":/") + path);
    if (requested.isValid() && !requested.isEmpty()) {
        QSize natural = reader.size();
        if (natural.isValid() && !natural.isEmpty()) {
            // Scaling while decoding keeps the aspect ratio when the natural size is known. A
            // format that cannot report its size is stretched to the requested size.
            reader.setScaledSize(natural.scaled(requested, Qt::KeepAspectRatio));
        } else {
            reader.setScaledSize(requested);
        }
    }
    return reader.read();
}

}  // namespace

WindowImageProvider::WindowImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage WindowImageProvider::requestImage(const QString& id, QSize* size,
                                         const QSize& requested_size) {
    QImage result;
    if (id.startsWith(QStringLiteral("tint/"))) {
        // For "tint/ff0000/42", rest is "ff0000/42", slash is 6, the colour is "#ff0000" and the
        // target is "42". If there is no slash, or the slash comes first (an empty colour), the
        // result stays null.
        const auto rest = id.mid(5);
        const auto slash = rest.indexOf(QLatin1Char('/'));
        if (slash > 0) {
            const QColor color(QStringLiteral("#") + rest.left(slash));
            const auto target = rest.mid(slash + 1);
            QImage source = target.startsWith(QStringLiteral("qrc/"))
                                ? resource_image(target.mid(4), requested_size)
                                : registry_image(target, requested_size);
            if (color.isValid() && !source.isNull())
                result = tint_image(source, color);
        }
    } else {
        result = registry_image(id, requested_size);
    }
    if (size)
        *size = result.size();
    return result;
}

void WindowImageProvider::install(QQmlEngine& engine) {
    engine.addImageProvider(QStringLiteral("vorel"), new WindowImageProvider);
}

QImage tint_image(const QImage& image, const QColor& color) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&out);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(out.rect(), color);
    painter.end();
    return out;
}

}  // namespace vorel::frontend
