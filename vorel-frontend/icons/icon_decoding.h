#pragma once

#include <QByteArray>
#include <QSize>
#include <filesystem>
#include <optional>

#include "vorel-frontend/icons/raw_icon.h"

namespace vorel::frontend::icons {

// Icon files by extension, compared exactly: "png" through load_png_icon, "svg" and "svgz"
// through read_svg_bytes and render_svg; anything else (xpm, "PNG", none) gives nothing.
std::optional<RawIcon> load_icon_from_path(const std::filesystem::path& path, int size);

// A PNG file fitted inside size x size (aspect kept, smaller images enlarged) with Lanczos3.
std::optional<RawIcon> load_png_icon(const std::filesystem::path& path, int size);

// The SVG document of a file; "svgz" files are gunzipped. nullopt when unreadable or not gzip.
std::optional<QByteArray> read_svg_bytes(const std::filesystem::path& path);

// Renders an SVG document stretched over a size x size canvas and undoes the premultiplication
// (alpha 0 and 255 kept; otherwise floor(min(255, c * (255 / a))) in single precision). A document
// that declares a zero or negative width or height counts as declaring none.
std::optional<RawIcon> render_svg(const QByteArray& svg, int size);

// The premultiplied RGBA bytes in place, as render_svg undoes them.
void unpremultiply_rgba(std::uint8_t* rgba, std::size_t bytes);

// Decodes a downloaded PNG, JPEG or WebP image (recognised by content; other formats are
// refused) and fits it inside `box` with Lanczos3.
std::optional<RawIcon> decode_image_data(const QByteArray& data, QSize box);

// Memory a single decoded image may take, in MiB: larger images are refused before decoding.
inline constexpr int kImageAllocationLimitMiB = 128;

}  // namespace vorel::frontend::icons
