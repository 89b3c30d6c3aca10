#include "vorel-daemon/providers/appimage/record.h"

#include <sys/stat.h>
#include <unistd.h>
#include <array>
#include <cerrno>

#include "vorel-daemon/providers/appimage/names.h"
#include "vorel-daemon/support/pool_files.h"
#include "vorel-daemon/support/text_lines.h"

namespace vorel::daemon::providers::appimage {

std::string record_text(const RecordValues& v) {
    std::string out;
    const auto line = [&](const char* key, const std::string& value) {
        out.append(key).append("=").append(single_line(value)).append("\n");
    };
    line("STEM", v.stem);
    line("NAME", v.name);
    line("VERSION", v.version);
    line("DESCRIPTION", v.description);
    line("PATH", v.path);
    line("UPDATE_INFO", v.update_info);
    line("ICON_PATH", v.icon_path);
    if (!v.release.empty()) {
        line("RELEASE", v.release);
        if (!v.release_build.id.empty())
            line("RELEASE_ASSET_ID", v.release_build.id);
        if (!v.release_build.updated_at.empty())
            line("RELEASE_ASSET_UPDATED", v.release_build.updated_at);
    }
    return out;
}

std::vector<std::string_view> record_lines(std::string_view text) {
    return text_lines(text);
}

std::optional<std::string> first_value(std::string_view text, std::string_view key) {
    for (std::string_view line : record_lines(text)) {
        if (line.starts_with(key))
            return std::string(line.substr(key.size()));
    }
    return std::nullopt;
}

bool usable_path(std::string_view value) {
    return !value.empty() && !has_control_characters(value);
}

std::optional<std::string> first_path(std::string_view text, std::string_view key) {
    auto value = first_value(text, key);
    if (!value || !usable_path(*value))
        return std::nullopt;
    return value;
}

bool exists_following_links(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::optional<Package> parse_info(std::string_view text) {
    static constexpr std::array<std::string_view, 6> kKeys = {
        "STEM=", "NAME=", "VERSION=", "DESCRIPTION=", "PATH=", "ICON_PATH="};
    std::array<std::optional<std::string>, 6> values;
    for (std::string_view line : record_lines(text)) {
        if (line.size() < 5)
            continue;
        for (std::size_t k = 0; k < kKeys.size(); ++k) {
            if (line.starts_with(kKeys[k])) {
                values[k] = std::string(line.substr(kKeys[k].size()));
                break;
            }
        }
    }
    const auto& [stem, name, version, description, path, icon] = values;
    // The id is handed back over the bus, which carries no NUL, to name the record's files.
    if (!stem || stem->empty() || stem->find('\0') != std::string::npos)
        return std::nullopt;
    Package p;
    p.id = "appimage:" + *stem;
    p.name = name && !name->empty() ? *name : *stem;
    p.version = version.value_or("");
    p.description = description && !description->empty() ? *description : "AppImage application";
    p.provider = Provider::AppImage;
    p.installed = path && usable_path(*path) && exists_following_links(*path);
    if (icon && usable_path(*icon))
        p.icon_url = *icon;
    return p;
}

std::optional<std::filesystem::path> recorded_path_now(const std::filesystem::path& record) {
    const auto text = read_text_file_now(record);
    const auto path = text ? first_path(*text, "PATH=") : std::nullopt;
    if (!path || !exists_following_links(*path))
        return std::nullopt;
    return std::filesystem::path(*path);
}

std::vector<Package> list_records(const std::filesystem::path& data_dir) {
    std::vector<Package> out;
    std::error_code ec;
    std::filesystem::directory_iterator it(data_dir, ec);
    if (ec)
        return out;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        const auto& path = it->path();
        if (path.extension() != ".info" || path.stem().empty())
            continue;
        if (auto text = read_text_file_now(path)) {
            if (auto package = parse_info(*text))
                out.push_back(std::move(*package));
        }
    }
    return out;
}

}  // namespace vorel::daemon::providers::appimage
