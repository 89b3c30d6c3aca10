#pragma once

#include <QImage>
#include <QQuickImageProvider>

class QQmlEngine;

namespace vorel::frontend {

// Serves the window's images to the markup under "image://vorel/...", so that the markup itself
// never loads a file or a remote address:
//   <n>                      the WindowImage with that number (WindowImage::url())
//   tint/<colour>/<n>        the same, its colours replaced by <colour> (#RRGGBB or #AARRGGBB
//                            without the '#'), its transparency kept
//   tint/<colour>/qrc/<path> an image embedded in the program (":/<path>"), tinted likewise
// Thread-safe: the toolkit may call it from its image loader threads.
class WindowImageProvider : public QQuickImageProvider {
public:
    WindowImageProvider();
    QImage requestImage(const QString& id, QSize* size, const QSize& requested_size) override;

    // Registers a new provider with the engine under the name "vorel".
    static void install(QQmlEngine& engine);
};

// The image with its colour channels replaced by color; each pixel's alpha becomes the image's
// alpha times the colour's alpha.
QImage tint_image(const QImage& image, const QColor& color);

}  // namespace vorel::frontend
