#include "vorel-frontend/icons/raw_icon.h"

#include <cstring>

namespace vorel::frontend {

QImage RawIcon::to_ui_image() const {
    if (width == 0 || height == 0)
        return {};
    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGBA8888);
    if (image.isNull())
        return {};
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    for (std::uint32_t y = 0; y < height; ++y)
        std::memcpy(image.scanLine(static_cast<int>(y)), rgba.data() + y * row, row);
    return image;
}

}  // namespace vorel::frontend
