#pragma once

#include <QImage>
#include <QSize>
#include <optional>

#include "vorel-frontend/icons/raw_icon.h"

namespace vorel::frontend::icons {

// The largest size with the aspect ratio of `size` that fits inside `box`: the limiting side
// takes the box's length, the other is rounded to the nearest whole pixel (halves up), at least 1.
// Smaller images are enlarged. An empty `size` or `box` gives an empty size.
QSize fit_within(QSize size, QSize box);

// `image` resampled to `size` with the Lanczos3 filter (pixman's separable convolution), as
// premultiplied ARGB32. pixman's fixed point bounds one pass: a side longer than 16384 pixels, or
// to be shrunk more than 1024 times, is first averaged down to within those bounds. A null result
// when either size is empty, `size` has a side longer than 16384 pixels, or memory runs out.
QImage scale_lanczos3(const QImage& image, QSize size);

// The image as a RawIcon: 8-bit RGBA, colour not premultiplied.
RawIcon to_raw_icon(const QImage& image);

// Fits `image` inside `box` with Lanczos3 and converts it to a RawIcon.
std::optional<RawIcon> fit_to_raw_icon(const QImage& image, QSize box);

}  // namespace vorel::frontend::icons
