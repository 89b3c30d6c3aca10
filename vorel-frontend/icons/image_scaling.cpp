#include "vorel-frontend/icons/image_scaling.h"

#include <pixman.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace vorel::frontend::icons {

namespace {

struct PixmanImageDeleter {
    void operator()(pixman_image_t* image) const { pixman_image_unref(image); }
};
using PixmanImage = std::unique_ptr<pixman_image_t, PixmanImageDeleter>;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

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
    QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (source.isNull())
        return {};
    if (source.size() == size)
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
