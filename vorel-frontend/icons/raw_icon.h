#pragma once

#include <QImage>
#include <cstdint>
#include <vector>

namespace vorel::frontend {

// A decoded icon as it travels from the worker threads that load it to the user-interface
// thread: 8-bit RGBA rows from the top, colour not premultiplied by alpha.
// Invariant: rgba.size() == width * height * 4.
struct RawIcon {
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    // The window's image: a new RGBA buffer of the same size holding a copy of the bytes.
    QImage to_ui_image() const;

    bool operator==(const RawIcon&) const = default;
};

}  // namespace vorel::frontend
