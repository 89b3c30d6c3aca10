#include "vorel-frontend/icons/image_scaling.h"

#include <pixman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace vorel::frontend::icons {

namespace {

struct PixmanImageDeleter {
    void operator()(pixman_image_t* image) const { pixman_image_unref(image); }
};
using PixmanImage = std::unique_ptr<pixman_image_t, PixmanImageDeleter>;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// pixman works in 16.16 fixed point: a coordinate or scale of 32768 or more wraps around. So a
// pixman pass takes sides of at most kMaxPassLength pixels and shrinks by a factor of at most
// kMaxPassShrink, whose Lanczos3 window (six source pixels per unit of the factor) still fits
// beside such a side; longer sides are averaged down to that first.
constexpr int kMaxPassLength = 16384;
constexpr int kMaxPassShrink = 1024;

// Rounds numerator / denominator to the nearest integer, halves up; both positive.
long long round_ratio(long long numerator, long long denominator) {
    return (2 * numerator + denominator) / (2 * denominator);
}

// Shrinking widens the Lanczos3 window to cover the source pixels under each destination pixel;
// enlarging interpolates with the plain window of three pixels either side.
struct Kernels {
    pixman_kernel_t reconstruct;
    pixman_kernel_t sample;
};

Kernels kernels_for(double scale) {
    if (scale > 1.0)
        return {PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_LANCZOS3};
    if (scale < 1.0)
        return {PIXMAN_KERNEL_LANCZOS3, PIXMAN_KERNEL_IMPULSE};
    return {PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_IMPULSE};  // a single tap: the axis is copied
}

// The length a side of `from` pixels is averaged down to before a pixman pass takes it to `to`.
int pass_length(int from, int to) {
    return static_cast<int>(std::min(
        {std::int64_t{from}, std::int64_t{kMaxPassLength}, std::int64_t{to} * kMaxPassShrink}));
}

// Walks the old pixels under each new one when a side of `from` pixels becomes `length` (fewer):
// add(i, weight) for each old pixel i under the new pixel o, then put(o). In units of 1 / `length`
// of an old pixel, new pixel o spans [o * from, (o + 1) * from) and old pixel i spans
// [i * length, (i + 1) * length): the weights are the overlaps, and add up to `from`.
template <typename Add, typename Put>
void for_each_share(int from, int length, Add add, Put put) {
    for (int o = 0; o < length; ++o) {
        const std::int64_t begin = std::int64_t{o} * from;
        const std::int64_t end = begin + from;
        for (std::int64_t i = begin / length; i * length < end; ++i) {
            const std::int64_t overlap =
                std::min(end, (i + 1) * length) - std::max(begin, i * length);
            add(static_cast<int>(i), static_cast<std::uint64_t>(overlap));
        }
        put(o);
    }
}

// Sums of the four channels of premultiplied pixels, each pixel weighted.
struct ChannelSums {
    std::uint64_t a = 0, r = 0, g = 0, b = 0;

    void add(QRgb pixel, std::uint64_t weight) {
        a += weight * qAlpha(pixel);
        r += weight * qRed(pixel);
        g += weight * qGreen(pixel);
        b += weight * qBlue(pixel);
    }
    // The mean over the total weight, rounded: no colour exceeds its alpha, as in every pixel.
    QRgb mean(std::uint64_t total) const {
        const auto channel = [total](std::uint64_t sum) {
            return static_cast<int>((sum + total / 2) / total);
        };
        return qRgba(channel(r), channel(g), channel(b), channel(a));
    }
};

// `source` (premultiplied ARGB32) with its width, or its height, averaged down to `length`
// pixels: each new pixel is the mean of the old ones it covers, those at its ends in part.
QImage average_down(const QImage& source, Qt::Orientation axis, int length) {
    const bool horizontal = axis == Qt::Horizontal;
    const int from = horizontal ? source.width() : source.height();
    QImage target(horizontal ? length : source.width(), horizontal ? source.height() : length,
                  QImage::Format_ARGB32_Premultiplied);
    if (target.isNull())
        return {};
    const auto total = static_cast<std::uint64_t>(from);
    if (horizontal) {
        for (int y = 0; y < source.height(); ++y) {
            const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
            auto* out = reinterpret_cast<QRgb*>(target.scanLine(y));
            ChannelSums sums;
            for_each_share(
                from, length, [&](int i, std::uint64_t weight) { sums.add(in[i], weight); },
                [&](int o) {
                    out[o] = sums.mean(total);
                    sums = {};
                });
        }
        return target;
    }
    // Row by row, so that the old image is read in order.
    std::vector<ChannelSums> sums(static_cast<std::size_t>(source.width()));
    for_each_share(
        from, length,
        [&](int i, std::uint64_t weight) {
            const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(i));
            for (std::size_t x = 0; x < sums.size(); ++x)
                sums[x].add(in[x], weight);
        },
        [&](int o) {
            auto* out = reinterpret_cast<QRgb*>(target.scanLine(o));
            for (std::size_t x = 0; x < sums.size(); ++x) {
                out[x] = sums[x].mean(total);
                sums[x] = {};
            }
        });
    return target;
}

QImage resample_axis(const QImage& source, int width, int height) {
    const double scale_x = static_cast<double>(source.width()) / width;
    const double scale_y = static_cast<double>(source.height()) / height;
    const Kernels kx = kernels_for(scale_x);
    const Kernels ky = kernels_for(scale_y);

    QImage target(width, height, QImage::Format_ARGB32_Premultiplied);
    if (target.isNull())
        return {};

    // pixman reads the source without writing to it.
    PixmanImage src(pixman_image_create_bits(
        PIXMAN_a8r8g8b8, source.width(), source.height(),
        reinterpret_cast<uint32_t*>(const_cast<uchar*>(source.constBits())),
        static_cast<int>(source.bytesPerLine())));
    PixmanImage dst(pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height,
                                             reinterpret_cast<uint32_t*>(target.bits()),
                                             static_cast<int>(target.bytesPerLine())));
    if (!src || !dst)
        return {};

    pixman_transform_t transform;
    pixman_transform_init_scale(&transform, pixman_double_to_fixed(scale_x),
                                pixman_double_to_fixed(scale_y));
    pixman_image_set_transform(src.get(), &transform);
    pixman_image_set_repeat(src.get(), PIXMAN_REPEAT_PAD);

    int n_values = 0;
    std::unique_ptr<pixman_fixed_t, FreeDeleter> params(pixman_filter_create_separable_convolution(
        &n_values, pixman_double_to_fixed(std::max(scale_x, 1.0)),
        pixman_double_to_fixed(std::max(scale_y, 1.0)), kx.reconstruct, ky.reconstruct, kx.sample,
        ky.sample, 4, 4));
    if (!params)
        return {};
    if (!pixman_image_set_filter(src.get(), PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params.get(),
                                 n_values))
        return {};
    pixman_image_composite32(PIXMAN_OP_SRC, src.get(), nullptr, dst.get(), 0, 0, 0, 0, 0, 0, width,
                             height);
    return target;
}

}  // namespace

QSize fit_within(QSize size, QSize box) {
    if (size.isEmpty() || box.isEmpty())
        return {};
    const long long w = size.width(), h = size.height();
    const long long bw = box.width(), bh = box.height();
    // Compare bw / w with bh / h without rounding.
    if (bw * h <= bh * w)
        return QSize(box.width(), static_cast<int>(std::max(1LL, round_ratio(h * bw, w))));
    return QSize(static_cast<int>(std::max(1LL, round_ratio(w * bh, h))), box.height());
}

QImage scale_lanczos3(const QImage& image, QSize size) {
    if (image.isNull() || size.isEmpty())
        return {};
    // No pixman pass can write beyond fixed point's reach.
    if (size.width() > kMaxPassLength || size.height() > kMaxPassLength)
        return {};
    QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (source.isNull())
        return {};
    if (source.size() == size)
        return source;
    // Both sides first, so that neither pass meets a side longer than it takes.
    if (const int width = pass_length(source.width(), size.width()); width < source.width())
        source = average_down(source, Qt::Horizontal, width);
    if (source.isNull())
        return {};
    if (const int height = pass_length(source.height(), size.height()); height < source.height())
        source = average_down(source, Qt::Vertical, height);
    if (source.isNull() || source.size() == size)
        return source;
    // Horizontal pass, then vertical pass.
    QImage wide = source.width() == size.width()
                      ? source
                      : resample_axis(source, size.width(), source.height());
    if (wide.isNull() || wide.height() == size.height())
        return wide;
    return resample_axis(wide, size.width(), size.height());
}

RawIcon to_raw_icon(const QImage& image) {
    RawIcon icon;
    if (image.isNull())
        return icon;
    const QImage premultiplied = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (premultiplied.isNull())
        return icon;
    icon.width = static_cast<std::uint32_t>(premultiplied.width());
    icon.height = static_cast<std::uint32_t>(premultiplied.height());
    icon.rgba.resize(static_cast<std::size_t>(icon.width) * icon.height * 4);
    std::uint8_t* out = icon.rgba.data();
    for (int y = 0; y < premultiplied.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(premultiplied.constScanLine(y));
        for (int x = 0; x < premultiplied.width(); ++x) {
            const QRgb p = row[x];
            const unsigned a = qAlpha(p);
            if (a == 0) {
                std::memset(out, 0, 4);
            } else {
                // The filter can overshoot, leaving a colour above its alpha: clamp, do not wrap.
                const auto channel = [a](unsigned c) {
                    return static_cast<std::uint8_t>(std::min(255u, (c * 255 + a / 2) / a));
                };
                out[0] = channel(qRed(p));
                out[1] = channel(qGreen(p));
                out[2] = channel(qBlue(p));
                out[3] = static_cast<std::uint8_t>(a);
            }
            out += 4;
        }
    }
    return icon;
}

std::optional<RawIcon> fit_to_raw_icon(const QImage& image, QSize box) {
    const QSize size = fit_within(image.size(), box);
    if (size.isEmpty())
        return std::nullopt;
    if (size == image.size()) {
        // Nothing to resample: straight to RGBA, without a lossy premultiplied round trip.
        const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
        if (rgba.isNull())
            return std::nullopt;
        RawIcon icon;
        icon.width = static_cast<std::uint32_t>(rgba.width());
        icon.height = static_cast<std::uint32_t>(rgba.height());
        const std::size_t row = static_cast<std::size_t>(icon.width) * 4;
        icon.rgba.resize(row * icon.height);
        for (int y = 0; y < rgba.height(); ++y)
            std::memcpy(icon.rgba.data() + y * row, rgba.constScanLine(y), row);
        return icon;
    }
    const QImage scaled = scale_lanczos3(image, size);
    if (scaled.isNull())
        return std::nullopt;
    return to_raw_icon(scaled);
}

}  // namespace vorel::frontend::icons
