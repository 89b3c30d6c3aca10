#include "vorel-daemon/providers/appimage/meta.h"

#include <QString>

#include "libvorel/utf8_lossy.h"
#include "vorel-daemon/providers/appimage/record.h"
#include "vorel-daemon/support/text_lines.h"

namespace vorel::daemon::providers {

AppImageMeta AppImageMeta::default_from_path(const std::filesystem::path& path) {
    std::string stem = path.has_filename() ? path.stem().native() : std::string();
    if (stem.empty() || !is_valid_utf8(stem))
        stem = "Unknown App";
    AppImageMeta meta;
    meta.name = stem.substr(0, stem.find_first_of("-_"));
    return meta;
}

namespace appimage {

AppImageMeta parse_desktop(std::string_view text) {
    AppImageMeta meta;
    bool in_entry = false;
    for (std::string_view line : text_lines(text)) {
        if (line.starts_with('[')) {
            in_entry = line == "[Desktop Entry]";
            continue;
        }
        if (!in_entry)
            continue;
        const auto take = [&](std::string_view prefix, std::string& field) {
            if (!line.starts_with(prefix))
                return false;
            field = std::string(line.substr(prefix.size()));
            return true;
        };
        if (take("Name=", meta.name) || take("Version=", meta.version) ||
            take("Comment=", meta.comment) || take("Categories=", meta.categories) ||
            take("X-AppImage-Update-Information=", meta.update_info)) {
            continue;
        }
        if (line.starts_with("X-AppImage-Version=") &&
            (meta.version.empty() || meta.version == "1.0")) {
            meta.version = std::string(line.substr(19));
        }
    }
    return meta;
}

std::optional<std::string> extract_appstream_summary(std::string_view xml) {
    static constexpr std::string_view kOpen = "<summary>";
    const auto open = xml.find(kOpen);
    if (open == std::string_view::npos)
        return std::nullopt;
    const std::string_view rest = xml.substr(open + kOpen.size());
    const auto close = rest.find("</summary>");
    if (close == std::string_view::npos)
        return std::nullopt;
    const std::string_view inner = rest.substr(0, close);
    const QString trimmed =
        QString::fromUtf8(inner.data(), static_cast<qsizetype>(inner.size())).trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed.toStdString();
}

}  // namespace appimage

}  // namespace vorel::daemon::providers
