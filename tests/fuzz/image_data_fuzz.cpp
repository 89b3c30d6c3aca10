// Downloaded images (remote icons and screenshots) and SVG icons, decoded and fitted into their
// box, on any bytes. The first byte picks the reader (even: PNG, JPEG or WebP data; odd: an SVG
// document), the next two the box. Checked: a result fits its box, its pixel buffer has the size
// its dimensions say, and the fitting arithmetic keeps inside any box for any image size.
#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>
#include <QGuiApplication>

#include "fuzz_support.h"
#include "vorel-frontend/icons/icon_decoding.h"
#include "vorel-frontend/icons/image_scaling.h"

namespace icons = vorel::frontend::icons;

namespace {

void check_icon(const std::optional<vorel::frontend::RawIcon>& icon, QSize box) {
    if (!icon) {
        return;
    }
    VOREL_FUZZ_CHECK(icon->width >= 1 && icon->height >= 1);
    VOREL_FUZZ_CHECK(icon->width <= static_cast<std::uint32_t>(box.width()) &&
                     icon->height <= static_cast<std::uint32_t>(box.height()));
    VOREL_FUZZ_CHECK(icon->rgba.size() == std::size_t{icon->width} * icon->height * 4);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // The SVG renderer draws text, which needs the application's font set-up.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    const bool svg = (data[0] & 1) != 0;
    const QSize box(1 + data[1] % 128, 1 + data[2] % 128);
    const QByteArray bytes(reinterpret_cast<const char*>(data + 3),
                           static_cast<qsizetype>(size - 3));
    if (svg) {
        check_icon(icons::render_svg(bytes, box.width()), QSize(box.width(), box.width()));
    } else {
        check_icon(icons::decode_image_data(bytes, box), box);
    }

    // The fitting arithmetic on sizes of any magnitude, from the last bytes.
    FuzzedDataProvider in(data, size);
    const QSize image(in.ConsumeIntegral<int>(), in.ConsumeIntegral<int>());
    const QSize limit(in.ConsumeIntegral<int>(), in.ConsumeIntegral<int>());
    const QSize fitted = icons::fit_within(image, limit);
    if (!image.isEmpty() && !limit.isEmpty()) {
        VOREL_FUZZ_CHECK(fitted.width() >= 1 && fitted.height() >= 1);
        VOREL_FUZZ_CHECK(fitted.width() <= limit.width() && fitted.height() <= limit.height());
        VOREL_FUZZ_CHECK(fitted.width() == limit.width() || fitted.height() == limit.height());
    } else {
        VOREL_FUZZ_CHECK(fitted.isEmpty());
    }
    return 0;
}
