#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "vorel-frontend/icons/raw_icon.h"
#include "vorel-frontend/window/window_records.h"

namespace vorel::frontend {

// One category tile, built on a worker thread.
struct RawCategoryData {
    QString id;    // category key, e.g. "AudioVideo"
    QString name;  // label shown, e.g. "Multimedia"
    std::optional<RawIcon> icon;
    std::uint8_t red = 80;
    std::uint8_t green = 80;
    std::uint8_t blue = 90;

    // The window's tile record, with the colour fully opaque. Main thread.
    CategoryItem to_ui() const;
};

}  // namespace vorel::frontend
