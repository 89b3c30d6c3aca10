#include "vorel-daemon/support/xdg_user_dirs.h"

#include <limits>
#include <optional>
#include <string>

#include "libvorel/regular_file.h"
#include "vorel-daemon/support/text_lines.h"

namespace vorel::daemon::providers {

namespace {

// The text between the double quotes, with the shell's backslash escapes undone.
std::optional<std::string> quoted_value(std::string_view value) {
    if (value.size() < 2 || value.front() != '"' || value.back() != '"')
        return std::nullopt;
    value = value.substr(1, value.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size())
            ++i;
        else if (value[i] == '"')
            return std::nullopt;
        out += value[i];
    }
    return out;
}

}  // namespace

std::vector<std::filesystem::path> parse_xdg_user_dirs(std::string_view text,
                                                       const std::filesystem::path& home) {
    std::vector<std::filesystem::path> folders;
    for (std::string_view line : text_lines(text)) {
        line = trimmed(line, " \t");
        const auto equals = line.find('=');
        if (line.empty() || line.front() == '#' || equals == std::string_view::npos)
            continue;
        const std::string_view key = trimmed(line.substr(0, equals), " \t");
        if (!key.starts_with("XDG_") || !key.ends_with("_DIR"))
            continue;
        const std::optional<std::string> value =
            quoted_value(trimmed(line.substr(equals + 1), " \t"));
        if (!value)
            continue;
        constexpr std::string_view kHome = "$HOME";
        if (value->starts_with(kHome) &&
            (value->size() == kHome.size() || (*value)[kHome.size()] == '/'))
            folders.push_back(home /
                              std::filesystem::path(value->substr(kHome.size())).relative_path());
        else if (value->starts_with('/'))
            folders.emplace_back(*value);
    }
    return folders;
}

std::vector<std::filesystem::path> read_xdg_user_dirs(const std::filesystem::path& config_home,
                                                      const std::filesystem::path& home) {
    const std::optional<std::string> text = vorel::read_regular_file(
        config_home / "user-dirs.dirs", std::numeric_limits<std::size_t>::max());
    if (!text)
        return {};
    return parse_xdg_user_dirs(*text, home);
}

}  // namespace vorel::daemon::providers
