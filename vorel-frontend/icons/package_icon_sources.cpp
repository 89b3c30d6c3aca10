#include "vorel-frontend/icons/package_icon_sources.h"

#include <QFile>
#include <QString>
#include <QStringDecoder>
#include <algorithm>
#include <system_error>
#include <vector>

#include "libvorel/control_text.h"
#include "libvorel/file_text.h"
#include "vorel-frontend/common/safe_name.h"
#include "vorel-frontend/icons/icon_decoding.h"
#include "vorel-frontend/icons/icon_lookup.h"

namespace vorel::frontend::icons {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCacheSizes[] = {"128x128", "96x96", "64x64", "48x48", "scalable"};
constexpr const char* kExportSizes[] = {"128x128", "256x256", "96x96", "64x64", "48x48", "32x32"};
constexpr const char* kIconExtensions[] = {"png", "svg", "svgz"};
constexpr const char* kPixmapExtensions[] = {"png", "svg", "svgz", "xpm"};

bool file_exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

bool folder_exists(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// The folder's entries in the order the listing returns them; nothing when it cannot be listed.
std::vector<fs::path> entries_of(const fs::path& folder) {
    std::vector<fs::path> entries;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return entries;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            break;
        entries.push_back(it->path());
    }
    return entries;
}

bool ends_with_any(const std::string& s, std::initializer_list<const char*> suffixes) {
    return std::any_of(suffixes.begin(), suffixes.end(),
                       [&](const char* suffix) { return s.ends_with(suffix); });
}

// Phase 1. A candidate that exists ends the search, whether it loads or not.
std::optional<std::optional<RawIcon>> from_appstream_caches(const IconPaths& paths,
                                                            const std::string& app_id) {
    std::vector<std::string> names{app_id};
    if (!ends_with_any(app_id, {".png", ".svg", ".svgz"}))
        for (const char* ext : kIconExtensions)
            names.push_back(app_id + "." + ext);

    for (const fs::path& root : paths.flatpak_appstream_dirs) {
        for (const fs::path& remote : entries_of(root)) {
            for (const fs::path& arch : entries_of(remote)) {
                const fs::path icons = arch / "active" / "icons";
                if (!folder_exists(icons))
                    continue;
                for (const char* size : kCacheSizes) {
                    const fs::path folder = icons / size;
                    if (!folder_exists(folder))
                        continue;
                    for (const std::string& name : names) {
                        const fs::path file = folder / name;
                        if (file_exists(file))
                            return load_icon_from_path(file, 64);
                    }
                }
            }
        }
    }
    return std::nullopt;
}

// Phase 2: icons the installed application exports.
std::optional<RawIcon> from_exports(const IconPaths& paths, const std::string& app_id) {
    for (const fs::path& installation : paths.flatpak_installations) {
        const fs::path hicolor =
            installation / "app" / app_id / "current/active/export/share/icons/hicolor";
        for (const char* size : kExportSizes) {
            for (const char* ext : kIconExtensions) {
                const fs::path file = hicolor / size / "apps" / (app_id + "." + ext);
                if (!file_exists(file))
                    continue;
                if (auto icon = load_icon_from_path(file, 64))
                    return icon;
            }
        }
    }
    return std::nullopt;
}

std::optional<RawIcon> themed(const IconPaths& paths, const std::string& name) {
    const auto file = find_system_icon(paths, name, 48);
    if (!file)
        return std::nullopt;
    return load_icon_from_path(*file, 48);
}

// The name with its first character in upper case, the rest unchanged.
std::string first_upper(const std::string& name) {
    const QString text = QString::fromStdString(name);
    if (text.isEmpty())
        return name;
    const qsizetype first = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
    return (text.left(first).toUpper() + text.mid(first)).toStdString();
}

}  // namespace

std::optional<RawIcon> load_local_flatpak_icon(const std::string& app_id) {
    return load_local_flatpak_icon(IconPaths::from_environment(), app_id);
}

std::optional<RawIcon> load_local_flatpak_icon(const IconPaths& paths, const std::string& app_id) {
    if (is_safe_path_component(app_id)) {
        if (auto cached = from_appstream_caches(paths, app_id))
            return *cached;
        if (auto exported = from_exports(paths, app_id))
            return exported;
    }
    return load_icon_by_name_variations(paths, app_id);
}

std::optional<RawIcon> load_icon_from_desktop(const fs::path& desktop_file) {
    return load_icon_from_desktop(IconPaths::from_environment(), desktop_file);
}

std::optional<RawIcon> load_icon_from_desktop(const IconPaths& paths,
                                              const fs::path& desktop_file) {
    const auto text = read_utf8_file(desktop_file);
    if (!text)
        return std::nullopt;

    std::optional<QString> value;
    for (QString line : text->split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.startsWith(QLatin1String("Icon="))) {
            value = line.mid(5);
            break;
        }
    }
    if (!value || value->isEmpty())
        return std::nullopt;

    const std::string icon = value->toStdString();
    if (icon.front() == '/') {
        if (has_control_characters(icon) || !file_exists(icon))
            return std::nullopt;
        return load_icon_from_path(icon, 48);
    }
    // A relative value names an icon; anything that could leave the pixmap folder is not one.
    if (!is_safe_path_component(icon))
        return std::nullopt;
    for (const char* ext : kPixmapExtensions) {
        const fs::path file = paths.pixmap_dir / (icon + "." + ext);
        if (!file_exists(file))
            continue;
        if (auto loaded = load_icon_from_path(file, 48))
            return loaded;
    }
    return themed(paths, icon);
}

std::optional<RawIcon> load_native_package_icon(const std::string& name) {
    return load_native_package_icon(IconPaths::from_environment(), name);
}

std::optional<RawIcon> load_native_package_icon(const IconPaths& paths, const std::string& name) {
    if (name.empty())
        return std::nullopt;
    const std::string lower = QString::fromStdString(name).toLower().toStdString();
    const std::string upper_first = first_upper(name);

    const std::string entry_names[] = {name + ".desktop", lower + ".desktop",
                                       "org." + lower + "." + upper_first + ".desktop"};
    std::optional<fs::path> entry;
    for (const fs::path& folder : paths.desktop_entry_dirs) {
        for (const std::string& file : entry_names) {
            if (!is_safe_path_component(file) || !file_exists(folder / file))
                continue;
            entry = folder / file;
            break;
        }
        if (entry)
            break;
    }
    if (entry)
        if (auto icon = load_icon_from_desktop(paths, *entry))
            return icon;

    std::vector<std::string> forms;
    for (const std::string& form : {name, lower, upper_first})
        if (std::find(forms.begin(), forms.end(), form) == forms.end())
            forms.push_back(form);
    for (const std::string& form : forms)
        if (auto icon = themed(paths, form))
            return icon;

    return load_icon_by_name_variations(paths, name);
}

std::optional<RawIcon> load_appimage_icon(const std::optional<std::string>& icon_path,
                                          const std::string& stem) {
    return load_appimage_icon(IconPaths::from_environment(), icon_path, stem);
}

std::optional<RawIcon> load_appimage_icon(const IconPaths& paths,
                                          const std::optional<std::string>& icon_path,
                                          const std::string& stem) {
    // The path comes over the bus: one holding a NUL would open another file than it names.
    if (icon_path && !icon_path->empty() && !has_control_characters(*icon_path) &&
        file_exists(*icon_path))
        if (auto icon = load_icon_from_path(*icon_path, 64))
            return icon;
    if (!is_safe_path_component(stem))
        return std::nullopt;
    for (const char* ext : kIconExtensions) {
        const fs::path file = paths.appimage_icon_dir / (stem + "." + ext);
        if (!file_exists(file))
            continue;
        if (auto icon = load_icon_from_path(file, 64))
            return icon;
    }
    return std::nullopt;
}

}  // namespace vorel::frontend::icons
