#include "vorel-frontend/icons/category_icon.h"

#include <QString>
#include <algorithm>

#include "vorel-frontend/icons/dominant_color.h"
#include "vorel-frontend/icons/icon_decoding.h"
#include "vorel-frontend/icons/icon_lookup.h"

namespace vorel::frontend::icons {

namespace {

constexpr Rgb kNoIconColor{80, 80, 90};
constexpr Rgb kNoStopColor{57, 57, 64};

std::optional<std::uint8_t> hex_pair(QStringView pair) {
    std::uint8_t value = 0;
    for (const QChar c : pair) {
        const char16_t u = c.unicode();
        int digit = 0;
        if (u >= u'0' && u <= u'9')
            digit = u - u'0';
        else if (u >= u'a' && u <= u'f')
            digit = u - u'a' + 10;
        else if (u >= u'A' && u <= u'F')
            digit = u - u'A' + 10;
        else
            return std::nullopt;
        value = static_cast<std::uint8_t>(value * 16 + digit);
    }
    return value;
}

std::uint8_t darken(std::uint8_t channel) {
    const float value = std::clamp(static_cast<float>(channel) * 0.72f, 0.0f, 255.0f);
    return static_cast<std::uint8_t>(value);
}

}  // namespace

Rgb svg_stop_tile_color(const QByteArray& svg) {
    static const QString marker = QStringLiteral("stop-color=\"#");
    // Characters, not bytes: invalid sequences became one replacement character each.
    const std::u32string text = QString::fromUtf8(svg).toStdU32String();
    const std::u32string needle = marker.toStdU32String();

    std::optional<Rgb> best;
    int best_spread = -1;
    for (std::size_t at = text.find(needle); at != std::u32string::npos;
         at = text.find(needle, at + needle.size())) {
        const std::size_t start = at + needle.size();
        if (text.size() - start < 6)
            continue;
        std::optional<std::uint8_t> channels[3];
        bool valid = true;
        for (int i = 0; i < 3 && valid; ++i) {
            const char32_t a = text[start + 2 * i], b = text[start + 2 * i + 1];
            if (a > 0x7f || b > 0x7f) {
                valid = false;
                break;
            }
            const QChar pair[2] = {QChar(static_cast<char16_t>(a)),
                                   QChar(static_cast<char16_t>(b))};
            channels[i] = hex_pair(QStringView(pair, 2));
            valid = channels[i].has_value();
        }
        if (!valid)
            continue;
        const Rgb color{*channels[0], *channels[1], *channels[2]};
        const int spread = std::max({color.red, color.green, color.blue}) -
                           std::min({color.red, color.green, color.blue});
        if (spread >= best_spread) {
            best = color;
            best_spread = spread;
        }
    }
    if (!best)
        return kNoStopColor;
    return {darken(best->red), darken(best->green), darken(best->blue)};
}

CategoryIconData load_category_icon(const std::string& name) {
    return load_category_icon(IconPaths::from_environment(), name);
}

CategoryIconData load_category_icon(const IconPaths& paths, const std::string& name) {
    const auto file = find_system_icon(paths, name, 48);
    if (!file)
        return {std::nullopt, kNoIconColor};

    if (file->extension() == ".png") {
        auto icon = load_png_icon(*file, 48);
        if (!icon)
            return {std::nullopt, kNoIconColor};
        const std::uint32_t packed =
            dominant_color_from_pixels(icon->rgba.data(), icon->rgba.size());
        return {std::move(icon), Rgb{static_cast<std::uint8_t>(packed & 0xff),
                                     static_cast<std::uint8_t>((packed >> 8) & 0xff),
                                     static_cast<std::uint8_t>((packed >> 16) & 0xff)}};
    }

    const auto svg = read_svg_bytes(*file);
    if (!svg)
        return {std::nullopt, kNoIconColor};
    return {render_svg(*svg, 48), svg_stop_tile_color(*svg)};
}

}  // namespace vorel::frontend::icons
