/*
 * Finds the icon theme the user configured by reading GTK's settings.ini files, then KDE's
 * kdeglobals, under a config folder, and builds the ordered list of themes to search. Every file
 * goes through trimmed_lines, which reads UTF-8 text and trims each line. The GTK reader takes the
 * first matching key anywhere in its file, while the KDE reader accepts the key only inside the
 * [Icons] group.
 */
#include "vorel-frontend/icons/icon_theme_settings.h"

#include <QFile>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <algorithm>

#include "libvorel/file_text.h"

namespace vorel::frontend::icons {

namespace {

// The file's lines, each trimmed of white space at both ends; nullopt when the file cannot be
// read as UTF-8 text.
std::optional<QStringList> trimmed_lines(const std::filesystem::path& file) {
    const std::optional<QString> text = read_utf8_file(file);
    if (!text)
        return std::nullopt;
    QStringList lines = text->split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = line.trimmed();
    return lines;
}

std::optional<std::string> gtk_theme(const std::filesystem::path& file) {
    // An empty value after the key still names a theme, the empty string, which stops the search
    // at this file.
    static const QString key = QStringLiteral("gtk-icon-theme-name=");
    const auto lines = trimmed_lines(file);
    if (!lines)
        return std::nullopt;
    for (const QString& line : *lines)
        if (line.startsWith(key))
            return line.mid(key.size()).toStdString();
    return std::nullopt;
}

std::optional<std::string> kde_theme(const std::filesystem::path& file) {
    static const QString key = QStringLiteral("Theme=");
    const auto lines = trimmed_lines(file);
    if (!lines)
        return std::nullopt;
    // in_icons follows the current group: set by an [Icons] header, cleared by any other header,
    // so keys before any header are never taken.
    bool in_icons = false;
    for (const QString& line : *lines) {
        if (line.isEmpty())
            continue;
        if (line == QLatin1String("[Icons]")) {
            in_icons = true;
        } else if (line.startsWith(QLatin1Char('['))) {
            in_icons = false;
        } else if (in_icons && line.startsWith(key)) {
            return line.mid(key.size()).toStdString();
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> user_icon_theme(const std::filesystem::path& config_dir) {
    // A gtk-4.0 file that lacks the key, is missing or cannot be read falls through to the next
    // file.
    if (auto theme = gtk_theme(config_dir / "gtk-4.0/settings.ini"))
        return theme;
    if (auto theme = gtk_theme(config_dir / "gtk-3.0/settings.ini"))
        return theme;
    return kde_theme(config_dir / "kdeglobals");
}

std::vector<std::string> icon_theme_list(const std::filesystem::path& config_dir) {
    std::vector<std::string> themes;
    if (auto user = user_icon_theme(config_dir))
        themes.push_back(std::move(*user));
    // Fallbacks already in the list are skipped: a user theme "breeze" yields four entries with
    // breeze first, not five.
    for (const char* fallback : kFallbackIconThemes)
        if (std::find(themes.begin(), themes.end(), fallback) == themes.end())
            themes.emplace_back(fallback);
    return themes;
}

}  // namespace vorel::frontend::icons
