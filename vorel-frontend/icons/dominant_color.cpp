#include "vorel-frontend/icons/dominant_color.h"

namespace vorel::frontend::icons {

std::uint32_t dominant_color_from_pixels(const std::uint8_t* rgba, std::size_t bytes) {
    std::uint64_t red = 0, green = 0, blue = 0, count = 0;
    for (std::size_t i = 0; i + 4 <= bytes; i += 4) {
        if (rgba[i + 3] <= 30)
            continue;
        red += rgba[i];
        green += rgba[i + 1];
        blue += rgba[i + 2];
        ++count;
    }
    if (count == 0)
        return 80u + 80u * 256u + 90u * 65536u;
    return static_cast<std::uint32_t>(red / count + (green / count) * 256 + (blue / count) * 65536);
}

}  // namespace vorel::frontend::icons
