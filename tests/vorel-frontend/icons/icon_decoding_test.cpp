/*
 * Checks the frontend's icon pipeline on made-up inputs: fitting a size into a box, Lanczos-3
 * scaling, loading PNG and SVG files chosen by extension, SVG rendering and un-premultiplying, the
 * dominant colour of pixels, the tile colour taken from SVG gradient stops, category icons that
 * combine both, and copying a RawIcon into a QImage. Every pixel check reads the flat RGBA buffer
 * of a RawIcon through pixel(). Files on disk come from an IconSandbox, a temporary folder that
 * lasts as long as the test.
 */
#include <gtest/gtest.h>

#include <QPainter>

#include "tests/vorel-frontend/icons/icon_fixtures.h"
#include "vorel-frontend/icons/category_icon.h"
#include "vorel-frontend/icons/dominant_color.h"
#include "vorel-frontend/icons/icon_decoding.h"
#include "vorel-frontend/icons/image_scaling.h"

namespace vorel::test {
namespace {

using namespace frontend::icons;
using frontend::RawIcon;

// The RGBA bytes of one pixel.
std::array<int, 4> pixel(const RawIcon& icon, std::uint32_t x, std::uint32_t y) {
    // Each row is width pixels of four bytes. For x = 20 and y = 10 in a 48-wide icon, the pixel
    // starts at byte (10 * 48 + 20) * 4 = 2000. There is no bounds check, so callers keep x and y
    // inside the icon.
    const std::size_t at = (static_cast<std::size_t>(y) * icon.width + x) * 4;
    return {icon.rgba[at], icon.rgba[at + 1], icon.rgba[at + 2], icon.rgba[at + 3]};
}

// The expectations scale the image by the smaller of the two box ratios. For 2000 x 500 into 624 x
// 351 the ratios are 0.312 and 0.702, so the height becomes 500 * 0.312 = 156. For 300 x 200 the
// ratios are 2.08 and 1.755, which gives a width of 526.5, expected as 527. An image with a zero
// side gives an empty size.
TEST(ImageFit, SizesKeepTheAspectRatio) {
    const struct {
        QSize image, box, expected;
    } cases[] = {
        {{32, 16}, {48, 48}, {48, 24}},        {{16, 16}, {64, 64}, {64, 64}},
        {{512, 256}, {64, 64}, {64, 32}},      {{256, 512}, {64, 64}, {32, 64}},
        {{1248, 702}, {624, 351}, {624, 351}}, {{2000, 500}, {624, 351}, {624, 156}},
        {{300, 200}, {624, 351}, {527, 351}},  // 526.5 rounds up
        {{1000, 1}, {64, 64}, {64, 1}},        // never below one pixel
        {{3, 1000}, {64, 64}, {1, 64}},        {{0, 10}, {64, 64}, {}},
    };
    for (const auto& c : cases) {
        // All cases share one EXPECT, so the image size names the case that fails.
        SCOPED_TRACE(testing::Message() << c.image.width() << "x" << c.image.height());
        EXPECT_EQ(fit_within(c.image, c.box), c.expected);
    }
}

// The targets shrink (64 x 36), enlarge (527 x 351) and shrink hard (7 x 3) the same 300 x 200
// source. Every fifth pixel must keep the exact colour, which only holds if the filter weights sum
// to one at each output pixel.
TEST(ImageFit, Lanczos3KeepsFlatColoursAndEdges) {
    // A flat colour stays that colour when shrunk or enlarged.
    for (const QSize target : {QSize(64, 36), QSize(527, 351), QSize(7, 3)}) {
        QImage flat(300, 200, QImage::Format_ARGB32);
        flat.fill(QColor(10, 200, 30));
        const RawIcon icon = to_raw_icon(scale_lanczos3(flat, target));
        // Only the width is asserted; the loops take their bounds from the icon's own height.
        ASSERT_EQ(icon.width, static_cast<std::uint32_t>(target.width()));
        for (std::uint32_t y = 0; y < icon.height; y += 5)
            for (std::uint32_t x = 0; x < icon.width; x += 5)
                EXPECT_EQ(pixel(icon, x, y), (std::array<int, 4>{10, 200, 30, 255}));
    }
    // Left half white, right half transparent: the ringing of the filter must clamp, not wrap
    // around, and the far sides keep their values.
    QImage half(64, 64, QImage::Format_ARGB32);
    // Qt::transparent is zero in every channel, so the right half is transparent black.
    half.fill(Qt::transparent);
    QPainter(&half).fillRect(0, 0, 32, 64, Qt::white);
    // This shrinks the image by a factor of 4 in each direction.
    const RawIcon icon = to_raw_icon(scale_lanczos3(half, QSize(16, 16)));
    EXPECT_EQ(pixel(icon, 0, 8), (std::array<int, 4>{255, 255, 255, 255}));
    EXPECT_EQ(pixel(icon, 15, 8)[3], 0);
    for (std::uint32_t x = 0; x < 16; ++x) {
        const auto p = pixel(icon, x, 8);
        // Only visible pixels are checked, since a fully transparent pixel's colour carries no
        // weight. A red of at least 200 means the black of the transparent half did not darken the
        // pixels next to the edge.
        if (p[3] > 0) {
            EXPECT_GE(p[0], 200) << "x=" << x;
        }
    }
}

// Each case fills a long image with two halves of colour, then checks the corners and, for
// one-pixel results, the balance of the halves. The last loop expects a side of 16384 to be
// accepted and 16385 to give a null image.
TEST(ImageFit, ExtremeSizesGiveDefinedResults) {
    // Red along the first half of the longer side, blue along the second: wherever the scaling
    // loses its place, a side takes the wrong colour or the halves do not weigh alike.
    const struct {
        QSize image, target;
    } cases[] = {
        {{65280, 3}, {1, 1}},      // a shrink beyond fixed-point 16.16 in one step
        {{65280, 3}, {64, 1}},     // a side beyond pixman's coordinates, fitted into 64 x 64
        {{3, 65280}, {1, 64}},     // the same, very tall
        {{3, 65280}, {1, 1}},      // the whole length into one pixel
        {{40000, 2}, {2, 1}},      // both sides shrunk, one by 20000
        {{20000, 4}, {16384, 4}},  // a long side shrunk a little
        {{2, 2}, {1, 1}},          // the smallest shrink
        {{2, 1}, {16384, 1}},      // enlarged 8192 times
        {{2, 1}, {624, 351}},      // enlarged to the screenshot box
        {{1, 2}, {3, 16384}},      // enlarged, very tall
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.image.width() << "x" << c.image.height() << " to "
                                        << c.target.width() << "x" << c.target.height());
        // A square image counts as wide, so 2 x 2 is split by column.
        const bool wide = c.image.width() >= c.image.height();
        // Pixel by pixel: the raster painter does not reach beyond 32767.
        QImage halves(c.image, QImage::Format_ARGB32);
        for (int y = 0; y < halves.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(halves.scanLine(y));
            for (int x = 0; x < halves.width(); ++x) {
                // Halves are taken with integer division, so an even side splits into two equal
                // parts.
                const bool first_half = wide ? x < halves.width() / 2 : y < halves.height() / 2;
                row[x] = first_half ? qRgb(255, 0, 0) : qRgb(0, 0, 255);
            }
        }
        const RawIcon icon = to_raw_icon(scale_lanczos3(halves, c.target));
        // The result must have exactly the asked size, even for 1 x 1 and for targets 16384 long.
        ASSERT_EQ(QSize(static_cast<int>(icon.width), static_cast<int>(icon.height)), c.target);
        const auto first = pixel(icon, 0, 0);
        const auto last = pixel(icon, icon.width - 1, icon.height - 1);
        // No source pixel is green and every source pixel is opaque. Green or missing alpha at a
        // corner would show that the scaling read outside the image.
        for (const auto& p : {first, last}) {
            EXPECT_EQ(p[1], 0);
            EXPECT_EQ(p[3], 255);
        }
        // When the long side collapses to one pixel, both halves mix into it and red and blue each
        // land near 128. Otherwise the first pixel must be mostly red and the last mostly blue.
        // For example, 40000 x 2 to 2 x 1 has a width of 2 and takes the else branch.
        if ((wide ? icon.width : icon.height) == 1) {
            // The filter's phases are sixteenths of a pixel: the halves weigh alike within that.
            EXPECT_NEAR(first[0], 128, 8);
            EXPECT_NEAR(first[2], 128, 8);
        } else {
            // The filter's lobes reach across the edge a little when the result is this small.
            EXPECT_GE(first[0], 200);
            EXPECT_LE(first[2], 55);
            EXPECT_LE(last[0], 55);
            EXPECT_GE(last[2], 200);
        }
    }
    // A single pixel stays its colour however far it is enlarged.
    QImage dot(1, 1, QImage::Format_ARGB32);
    dot.fill(QColor(10, 200, 30));
    // A single source pixel is stretched to the largest accepted side, and the start, end and
    // middle pixels are all checked.
    for (const QSize target : {QSize(64, 64), QSize(16384, 1), QSize(1, 16384)}) {
        const RawIcon icon = to_raw_icon(scale_lanczos3(dot, target));
        ASSERT_EQ(QSize(static_cast<int>(icon.width), static_cast<int>(icon.height)), target);
        for (const auto& [x, y] : {std::pair{0u, 0u}, std::pair{icon.width - 1, icon.height - 1},
                                   std::pair{icon.width / 2, icon.height / 2}})
            EXPECT_EQ(pixel(icon, x, y), (std::array<int, 4>{10, 200, 30, 255}));
    }
    // A result beyond what fixed point can address is refused, not made up.
    for (const QSize target : {QSize(16385, 1), QSize(1, 16385)})
        EXPECT_TRUE(scale_lanczos3(dot, target).isNull());
}

// Both loaders fit the image into a size x size square and keep its aspect ratio, enlarging small
// images. So 32 x 16 into 48 gives 48 x 24, and 16 x 16 into 64 gives 64 x 64.
TEST(IconFiles, PngIsFittedIntoTheSquare) {
    IconSandbox box;
    write_png(box.root / "wide.png", 32, 16, QColor(0, 0, 255));
    write_png(box.root / "small.png", 16, 16);
    auto wide = load_png_icon(box.root / "wide.png", 48);
    ASSERT_TRUE(wide);
    EXPECT_EQ(std::make_pair(wide->width, wide->height), std::make_pair(48u, 24u));
    // The buffer holds exactly width * height * 4 bytes: 48 * 24 * 4 = 4608.
    EXPECT_EQ(wide->rgba.size(), 48u * 24u * 4u);
    EXPECT_EQ(pixel(*wide, 20, 10), (std::array<int, 4>{0, 0, 255, 255}));
    auto small = load_icon_from_path(box.root / "small.png", 64);
    ASSERT_TRUE(small);
    EXPECT_EQ(std::make_pair(small->width, small->height), std::make_pair(64u, 64u));

    // The decoder follows the extension: a JPEG named .png does not load.
    QImage photo(8, 8, QImage::Format_RGB32);
    photo.fill(Qt::gray);
    write_file(box.root / "photo.png", image_bytes(photo, "jpeg"));
    EXPECT_EQ(load_png_icon(box.root / "photo.png", 48), std::nullopt);
    // This file starts like a PNG but holds no image. It must give nullopt, not a partial icon.
    write_file(box.root / "broken.png", "\x89PNG\r\n\x1a\nnot really");
    EXPECT_EQ(load_png_icon(box.root / "broken.png", 48), std::nullopt);
    // A file that does not exist also gives nullopt rather than an error.
    EXPECT_EQ(load_png_icon(box.root / "missing.png", 48), std::nullopt);

    // At its own size a translucent icon keeps its exact colours.
    write_png(box.root / "translucent.png", 48, 48, QColor(201, 13, 77, 3));
    // With alpha 3, a premultiply and un-premultiply round trip would turn 201 into 170. The exact
    // match therefore expects the pixels to pass through unchanged when no resizing is needed.
    const auto exact = load_png_icon(box.root / "translucent.png", 48);
    ASSERT_TRUE(exact);
    EXPECT_EQ(pixel(*exact, 10, 10), (std::array<int, 4>{201, 13, 77, 3}));
}

// Only lower-case .png, .svg and .svgz files load. Upper-case extensions, .xpm and files without
// an extension give nullopt even when their bytes are a valid image. An .svgz must be real gzip:
// plain SVG under that name fails, and so does a stream cut to its first 20 bytes.
TEST(IconFiles, ExtensionDecidesTheLoader) {
    IconSandbox box;
    const QByteArray svg = svg_bytes("48", "48");
    write_file(box.root / "upper.SVG", svg);
    write_file(box.root / "upper.PNG", png_bytes(8, 8));
    write_file(box.root / "icon.xpm", "/* XPM */");
    write_file(box.root / "noext", png_bytes(8, 8));
    write_file(box.root / "plain.svg", svg);
    write_file(box.root / "packed.svgz", gzip(svg));
    write_file(box.root / "notgzip.svgz", svg);
    write_file(box.root / "cut.svgz", gzip(svg).left(20));
    for (const char* name :
         {"upper.SVG", "upper.PNG", "icon.xpm", "noext", "notgzip.svgz", "cut.svgz"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(load_icon_from_path(box.root / name, 48), std::nullopt);
    }
    const auto plain = load_icon_from_path(box.root / "plain.svg", 48);
    const auto packed = load_icon_from_path(box.root / "packed.svgz", 48);
    ASSERT_TRUE(plain);
    ASSERT_TRUE(packed);
    // Decompressing the .svgz must give the very same pixels as the plain file.
    EXPECT_EQ(*plain, *packed);
    // The centre pixel shows svg_bytes' default fill as opaque red.
    EXPECT_EQ(pixel(*plain, 24, 24), (std::array<int, 4>{255, 0, 0, 255}));
}

TEST(SvgRendering, DrawingIsStretchedOverTheSquare) {
    // 100 x 50, upper half red, lower half blue: stretched vertically, not letterboxed.
    const QByteArray svg =
        "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='50'>"
        "<rect x='0' y='0' width='100' height='25' fill='#ff0000'/>"
        "<rect x='0' y='25' width='100' height='25' fill='#0000ff'/></svg>";
    const auto icon = render_svg(svg, 48);
    ASSERT_TRUE(icon);
    EXPECT_EQ(std::make_pair(icon->width, icon->height), std::make_pair(48u, 48u));
    // The two rectangles meet at row 24 of the 48-row result. Rows 1 and 22 are checked for red
    // and rows 26 and 46 for blue, away from the blended boundary.
    EXPECT_EQ(pixel(*icon, 24, 1), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(pixel(*icon, 24, 22), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(pixel(*icon, 24, 26), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(pixel(*icon, 24, 46), (std::array<int, 4>{0, 0, 255, 255}));

    // A zero target size gives nullopt, and so does input that is cut short or is not SVG.
    EXPECT_EQ(render_svg(svg, 0), std::nullopt);
    EXPECT_EQ(render_svg("<svg", 48), std::nullopt);
    EXPECT_EQ(render_svg("not svg at all", 48), std::nullopt);
}

// svg_bytes leaves out width or height when given a null QString and then sizes the rectangle 100.
// It leaves out the view box when that is empty. Every combination is expected to render except a
// negative size without a view box.
TEST(SvgRendering, ZeroOrNegativeDeclaredSizeCountsAsNone) {
    const struct {
        const char* title;
        QString width, height, view_box;
        bool renders;
    } cases[] = {
        {"zero size with view box", "0", "0", "0 0 10 10", true},
        {"negative size with view box", "-5", "-5", "0 0 10 10", true},
        {"zero width only", "0", "10", "0 0 10 10", true},
        {"zero size, no view box", "0", "0", {}, true},
        {"negative size, no view box: the parser refuses it", "-10", "-10", {}, false},
        {"no size, no view box", QString(), QString(), {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const QByteArray svg = svg_bytes(c.width, c.height, c.view_box);
        const auto icon = render_svg(svg, 32);
        EXPECT_EQ(icon.has_value(), c.renders);
        // Nothing divides by zero, and an icon has the asked size.
        if (icon) {
            EXPECT_EQ(icon->width, 32u);
            EXPECT_EQ(icon->height, 32u);
            EXPECT_EQ(icon->rgba.size(), 32u * 32u * 4u);
        }
    }
    // With a view box the drawing still fills the square.
    const auto boxed = render_svg(
        "<svg xmlns='http://www.w3.org/2000/svg' width='0' height='-3' viewBox='0 0 10 10'>"
        "<rect width='10' height='5' fill='#ff0000'/><rect y='5' width='10' height='5' "
        "fill='#0000ff'/></svg>",
        32);
    // Width 0 and height -3 count as absent, so the 10 x 10 view box is stretched over the 32 x 32
    // square. Row 2 falls in the red top half and row 29 in the blue bottom half.
    ASSERT_TRUE(boxed);
    EXPECT_EQ(pixel(*boxed, 16, 2), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(pixel(*boxed, 16, 29), (std::array<int, 4>{0, 0, 255, 255}));
}

TEST(SvgRendering, UnpremultiplyIsExact) {
    std::vector<std::uint8_t> px = {64,  0,   0,  128,  // the documented case
                                    10,  20,  30, 0,    // alpha 0 unchanged
                                    10,  20,  30, 255,  // alpha 255 unchanged
                                    1,   2,   3,  3,    // 1 * 85 = 85, 2 * 85 = 170, 3 * 85 = 255
                                    200, 100, 50, 100,  // capped at 255; 255 / 100 = 2.55
                                    7,   0,   0,  51,   // 7 * 5 = 35
                                    9};                 // a trailing partial pixel is left alone
    // The length is given in bytes; the 25th byte is a partial pixel and stays 9.
    unpremultiply_rgba(px.data(), px.size());
    EXPECT_EQ(px,
              (std::vector<std::uint8_t>{127, 0,   0, 128, 10,  20,  30,  0,  10, 20, 30, 255, 85,
                                         170, 255, 3, 255, 255, 127, 100, 35, 0,  0,  51, 9}));

    // Rendered semi-transparent colour comes back un-premultiplied.
    const auto icon = render_svg(
        "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
        "<rect width='10' height='10' fill='#ff0000' fill-opacity='0.5'/></svg>",
        8);
    ASSERT_TRUE(icon);
    // The red drawn at 50% opacity comes back as full red after un-premultiplying, with alpha near
    // 128.
    const auto p = pixel(*icon, 4, 4);
    EXPECT_EQ(p[0], 255);
    EXPECT_NEAR(p[3], 128, 1);
}

// The expectations show the average colour packed as red | green << 8 | blue << 16, with faint
// pixels skipped: alpha 20 and 30 are left out and alpha 31 counts. With no counted pixel the
// result is 80, 80, 90.
TEST(DominantColor, AverageOfVisiblePixels) {
    // Unpacks red from the low byte, then green, then blue.
    const auto rgb = [](std::uint32_t packed) {
        return std::array<int, 3>{static_cast<int>(packed & 0xff),
                                  static_cast<int>((packed >> 8) & 0xff),
                                  static_cast<int>((packed >> 16) & 0xff)};
    };
    // Opaque red and opaque blue average to 127.5, truncated to 127. The green pixel, with alpha
    // 20, is ignored.
    const std::vector<std::uint8_t> mixed = {255, 0, 0, 255, 0, 0, 255, 255, 0, 255, 0, 20};
    EXPECT_EQ(rgb(dominant_color_from_pixels(mixed.data(), mixed.size())),
              (std::array<int, 3>{127, 0, 127}));
    EXPECT_EQ(dominant_color_from_pixels(mixed.data(), mixed.size()), 127u + 127u * 65536u);
    const std::vector<std::uint8_t> faint = {255, 255, 255, 30, 1, 2, 3, 0};
    EXPECT_EQ(rgb(dominant_color_from_pixels(faint.data(), faint.size())),
              (std::array<int, 3>{80, 80, 90}));
    // Three bytes make no whole pixel, so the result is the fallback colour.
    const std::vector<std::uint8_t> short_bytes = {1, 2, 3};
    EXPECT_EQ(rgb(dominant_color_from_pixels(short_bytes.data(), short_bytes.size())),
              (std::array<int, 3>{80, 80, 90}));
    // The two bytes after the first pixel are ignored.
    const std::vector<std::uint8_t> trailing = {10, 20, 30, 31, 255, 255};
    EXPECT_EQ(rgb(dominant_color_from_pixels(trailing.data(), trailing.size())),
              (std::array<int, 3>{10, 20, 30}));
}

// svg_stop_tile_color picks the stop-color="#rrggbb" with the largest spread between its highest
// and lowest channel, with later stops winning ties. It then returns that colour scaled down, so
// 255 becomes 183. Example: #3584e4 spreads 228 - 53 = 175 and #1c71d8 spreads 216 - 28 = 188, so
// 28, 113, 216 wins and comes out as 20, 81, 155. With no usable stop the result is 57, 57, 64.
TEST(CategoryColor, GradientStops) {
    const struct {
        const char* title;
        QByteArray svg;
        Rgb expected;
    } cases[] = {
        {"largest spread wins",
         "<stop stop-color=\"#3584e4\"/><stop stop-color=\"#1c71d8\"/>",
         {20, 81, 155}},
        {"white alone", "<stop stop-color=\"#ffffff\"/>", {183, 183, 183}},
        {"no stops", "<svg/>", {57, 57, 64}},
        {"three digits skipped", "<stop stop-color=\"#fff\"/>", {57, 57, 64}},
        {"style property not seen", "<stop style=\"stop-color:#ff0000\"/>", {57, 57, 64}},
        {"invalid pair skipped",
         "<stop stop-color=\"#zz0000\"/><stop stop-color=\"#000000\"/>",
         {0, 0, 0}},
        {"sign is not a digit", "<stop stop-color=\"#+f0000\"/>", {57, 57, 64}},
        {"cut short at the end", "<stop stop-color=\"#ff00", {57, 57, 64}},
        {"equal spread: later wins",
         "<stop stop-color=\"#ff0000\"/><stop stop-color=\"#00ff00\"/>",
         {0, 183, 0}},
        {"upper case digits", "<stop stop-color=\"#FF0000\"/>", {183, 0, 0}},
        {"invalid UTF-8 around", "\xff\xfe<stop stop-color=\"#00ff00\"/>\xff", {0, 183, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(svg_stop_tile_color(c.svg), c.expected);
    }
}

// load_category_icon returns an icon fitted to 48 pixels together with a tile colour. For a PNG
// the colour is its dominant colour, unchanged. For an SVG it comes from the gradient stops, or is
// 57, 57, 64 when there are none. A name with no file gives no icon and 80, 80, 90.
TEST(CategoryIcon, ColourFromPngOrSvgOrNothing) {
    IconSandbox box;
    // Both a fixed and a scalable folder are indexed, so the theme can hold the PNG and the SVG
    // files.
    box.add_theme("hicolor", {"48x48/apps", "scalable/apps"});
    // The 32-pixel PNG is enlarged to the 48-pixel width checked below.
    write_png(box.usr_icons() / "hicolor/48x48/apps/cat-png.png", 32, 32, QColor(0, 128, 255));
    write_file(box.usr_icons() / "hicolor/scalable/apps/cat-svg.svg",
               "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'><defs>"
               "<linearGradient id='g'><stop offset='0' stop-color=\"#3584e4\"/>"
               "<stop offset='1' stop-color=\"#1c71d8\"/></linearGradient></defs>"
               "<rect width='16' height='16' fill='url(#g)'/></svg>");
    write_file(box.usr_icons() / "hicolor/scalable/apps/cat-plain.svg", svg_bytes("16", "16"));
    // This file cannot be parsed as SVG, but its stops are still read.
    write_file(box.usr_icons() / "hicolor/scalable/apps/cat-bad.svg", "<svg");

    const auto png = load_category_icon(box.paths, "cat-png");
    ASSERT_TRUE(png.icon);
    EXPECT_EQ(png.icon->width, 48u);
    EXPECT_EQ(png.color, (Rgb{0, 128, 255}));

    const auto svg = load_category_icon(box.paths, "cat-svg");
    ASSERT_TRUE(svg.icon);
    EXPECT_EQ(svg.icon->width, 48u);
    EXPECT_EQ(svg.color, (Rgb{20, 81, 155}));

    const auto plain = load_category_icon(box.paths, "cat-plain");
    EXPECT_TRUE(plain.icon);
    EXPECT_EQ(plain.color, (Rgb{57, 57, 64}));

    // Stops are read even when the drawing does not render.
    const auto bad = load_category_icon(box.paths, "cat-bad");
    EXPECT_FALSE(bad.icon);
    EXPECT_EQ(bad.color, (Rgb{57, 57, 64}));

    const auto missing = load_category_icon(box.paths, "cat-missing");
    EXPECT_FALSE(missing.icon);
    EXPECT_EQ(missing.color, (Rgb{80, 80, 90}));
}

// The bytes are copied in order into a Format_RGBA8888 image of the icon's size. A default
// RawIcon, which has no size, gives a null image.
TEST(RawIconImage, CopiesThePixels) {
    RawIcon icon{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 3, 1};
    const QImage image = icon.to_ui_image();
    ASSERT_EQ(image.size(), QSize(3, 1));
    EXPECT_EQ(image.format(), QImage::Format_RGBA8888);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(image.constBits()), 12),
              QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c", 12));
    EXPECT_TRUE(RawIcon{}.to_ui_image().isNull());
}

}  // namespace
}  // namespace vorel::test
