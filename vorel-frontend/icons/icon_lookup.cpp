#include "vorel-frontend/icons/icon_lookup.h"

#include <QString>
#include <QStringList>
#include <algorithm>

#include "vorel-frontend/icons/icon_decoding.h"
#include "vorel-frontend/icons/icon_theme_settings.h"

namespace vorel::frontend::icons {

namespace fs = std::filesystem;

std::optional<fs::path> find_system_icon(const std::string& name, int size) {
    return find_system_icon(IconPaths::from_environment(), name, size);
}

std::optional<fs::path> find_system_icon(const IconPaths& paths, const std::string& name, int size,
                                         IconThemeCache& cache) {
    for (const std::string& theme : icon_theme_list(paths.config_dir)) {
        const auto file = cache.find(paths.icon_theme_dirs, theme, name, size);
        std::error_code ec;
        if (file && fs::exists(*file, ec))
            return file;
    }
    return std::nullopt;
}

std::vector<std::string> name_variations(const std::string& name) {
    const QString whole = QString::fromStdString(name);
    const QStringList pieces = whole.split(QLatin1Char('.'));
    const QString& last = pieces.last();
    std::vector<std::string> candidates{last.toLower().toStdString(), last.toStdString()};
    if (pieces.size() >= 2)
        candidates.push_back(
            (pieces[pieces.size() - 2] + QLatin1Char('-') + last).toLower().toStdString());
    candidates.push_back(whole.toLower().toStdString());

    std::vector<std::string> unique;
    for (auto& candidate : candidates)
        if (std::find(unique.begin(), unique.end(), candidate) == unique.end())
            unique.push_back(std::move(candidate));
    return unique;
}

std::optional<RawIcon> load_icon_by_name_variations(const std::string& name) {
    return load_icon_by_name_variations(IconPaths::from_environment(), name);
}

std::optional<RawIcon> load_icon_by_name_variations(const IconPaths& paths,
                                                    const std::string& name) {
    for (const std::string& candidate : name_variations(name)) {
        const auto file = find_system_icon(paths, candidate, 48);
        if (!file)
            continue;
        if (auto icon = load_icon_from_path(*file, 48))
            return icon;
    }
    return std::nullopt;
}

}  // namespace vorel::frontend::icons
