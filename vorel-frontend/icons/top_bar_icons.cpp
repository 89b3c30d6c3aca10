#include "vorel-frontend/icons/top_bar_icons.h"

#include <QFile>

#include "vorel-frontend/icons/icon_decoding.h"
#include "vorel-frontend/icons/icon_lookup.h"

namespace vorel::frontend::icons {

namespace {

// In the window's QML module, which every build of the program links.
constexpr auto kBuiltinGear = ":/qt/qml/Vorel/images/settings.svg";

}  // namespace

std::optional<RawIcon> load_first_themed_icon(const IconPaths& paths,
                                              std::span<const char* const> names, int size) {
    for (const char* name : names) {
        const auto file = find_system_icon(paths, name, size);
        if (!file)
            continue;
        if (auto icon = load_icon_from_path(*file, size))
            return icon;
    }
    return std::nullopt;
}

std::optional<RawIcon> load_settings_icon(const IconPaths& paths, int size) {
    if (auto themed = load_first_themed_icon(paths, kSettingsIconNames, size))
        return themed;
    return builtin_settings_icon(size);
}

std::optional<RawIcon> builtin_settings_icon(int size) {
    QFile file(QString::fromLatin1(kBuiltinGear));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return render_svg(file.readAll(), size);
}

}  // namespace vorel::frontend::icons
