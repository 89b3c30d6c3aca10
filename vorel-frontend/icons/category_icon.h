#pragma once

#include <QByteArray>
#include <cstdint>
#include <optional>
#include <string>

#include "vorel-frontend/icons/icon_paths.h"
#include "vorel-frontend/icons/raw_icon.h"

namespace vorel::frontend::icons {

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const Rgb&) const = default;
};

// A category tile's icon and colour.
struct CategoryIconData {
    std::optional<RawIcon> icon;
    Rgb color;
};

// The tile colour an SVG's gradient stops give: of every `stop-color="#rrggbb"` the one with the
// largest spread between its channels (the last of equals), each channel times 0.72;
// (57, 57, 64) without a usable stop.
Rgb svg_stop_tile_color(const QByteArray& svg);

// The themed icon `name` at 48 px with its tile colour: a PNG gives its dominant colour, any
// other file is taken for SVG and gives its stop colour. (80, 80, 90) when nothing is found or
// the file cannot be read. Never fails.
CategoryIconData load_category_icon(const std::string& name);
CategoryIconData load_category_icon(const IconPaths& paths, const std::string& name);

}  // namespace vorel::frontend::icons
