/*
 * Wraps a non-null QImage in one shared, immutable Entry. The Entry registers the pixels with
 * WindowImageRegistry when it is created and unregisters them when the last WindowImage copy drops
 * it, so the provider can serve the number only while some copy lives.
 */
#include "vorel-frontend/window/window_image.h"

#include <cstring>

#include "vorel-frontend/window/window_image_registry.h"

namespace vorel::frontend {

struct WindowImage::Entry {
    // The key is taken from the member image after the move: image is declared before key, so it
    // is initialised first.
    explicit Entry(QImage img) : image(std::move(img)), key(WindowImageRegistry::add(image)) {}
    ~Entry() { WindowImageRegistry::remove(key); }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    QImage image;
    std::uint64_t key;
};

WindowImage::WindowImage(QImage image) {
    if (image.isNull())
        return;
    entry_ = std::make_shared<const Entry>(std::move(image));
}

WindowImage WindowImage::from_rgba(int width, int height, std::span<const std::uint8_t> pixels) {
    if (width <= 0 || height <= 0)
        return {};
    const auto row_bytes = static_cast<std::size_t>(width) * 4;
    // A 2x3 image needs exactly 2 * 4 * 3 = 24 bytes. Any other length yields the empty image
    // rather than a partial copy.
    if (pixels.size() != row_bytes * static_cast<std::size_t>(height))
        return {};
    QImage image(width, height, QImage::Format_RGBA8888);
    if (image.isNull())
        return {};
    for (int y = 0; y < height; ++y) {
        std::memcpy(image.scanLine(y), pixels.data() + row_bytes * static_cast<std::size_t>(y),
                    row_bytes);
    }
    return WindowImage(std::move(image));
}

QImage WindowImage::image() const {
    return entry_ ? entry_->image : QImage();
}

int WindowImage::width() const {
    return entry_ ? entry_->image.width() : 0;
}

int WindowImage::height() const {
    return entry_ ? entry_->image.height() : 0;
}

QString WindowImage::url() const {
    if (!entry_)
        return {};
    return QStringLiteral("image://vorel/%1").arg(entry_->key);
}

}  // namespace vorel::frontend
