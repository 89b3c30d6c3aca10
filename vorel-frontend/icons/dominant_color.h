#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorel::frontend::icons {

// The average colour of the RGBA pixels whose alpha is above 30, each channel rounded down,
// packed as red + green * 256 + blue * 65536; (80, 80, 90) when no pixel counts. A trailing
// group of fewer than four bytes is ignored.
std::uint32_t dominant_color_from_pixels(const std::uint8_t* rgba, std::size_t bytes);
inline std::uint32_t dominant_color_from_pixels(const std::vector<std::uint8_t>& rgba) {
    return dominant_color_from_pixels(rgba.data(), rgba.size());
}

}  // namespace vorel::frontend::icons
