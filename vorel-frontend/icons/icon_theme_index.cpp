/*
 * Parses the text of an index.theme into its Inherits list and the size folders it declares, and
 * measures how well each folder fits a wanted icon size. parse_icon_theme_index first splits the
 * text into groups of key/value pairs, then reads the Icon Theme group and builds one
 * IconThemeDirectory per listed folder that has its own group and a positive Size. matches_size
 * and size_distance are the two tests a lookup uses: an exact fit first, then the nearest folder.
 */
#include "vorel-frontend/icons/icon_theme_index.h"

#include <charconv>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>

#include "libvorel/control_text.h"

namespace vorel::frontend::icons {

namespace {

// Strips the white space characters listed below from both ends; a view holding only such
// characters becomes empty.
std::string_view trim(std::string_view s) {
    const auto is_space = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
    };
    while (!s.empty() && is_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_space(s.back()))
        s.remove_suffix(1);
    return s;
}

// " a,, b ," gives "a" and "b": items are trimmed and empty ones dropped.
std::vector<std::string> split_list(std::string_view value) {
    std::vector<std::string> items;
    while (true) {
        const auto comma = value.find(',');
        const std::string_view item = trim(value.substr(0, comma));
        if (!item.empty())
            items.emplace_back(item);
        if (comma == std::string_view::npos)
            break;
        value.remove_prefix(comma + 1);
    }
    return items;
}

// The whole trimmed value must be a decimal int: "48px", an empty value or one beyond int's range
// give nullopt.
std::optional<int> to_int(std::string_view value) {
    value = trim(value);
    int result = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), result);
    if (ec != std::errc() || end != value.data() + value.size())
        return std::nullopt;
    return result;
}

// Rejects empty and absolute paths, control characters and any ".." component, as in "a/../b"; "."
// and empty components, as in "a//b", pass.
bool safe_relative_folder(std::string_view path) {
    if (path.empty() || path.front() == '/' || has_control_characters(path))
        return false;
    while (true) {
        const auto slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        if (part == "..")
            return false;
        if (slash == std::string_view::npos)
            return true;
        path.remove_prefix(slash + 1);
    }
}

using Group = std::map<std::string, std::string, std::less<>>;

// Group compares with std::less<>, so lookups by string_view need no temporary string.
std::optional<std::string_view> get(const Group& group, std::string_view key) {
    const auto it = group.find(key);
    if (it == group.end())
        return std::nullopt;
    return std::string_view(it->second);
}

// A present key with a non-numeric value counts as absent, so callers fall back to their default.
std::optional<int> int_key(const Group& group, std::string_view key) {
    const auto value = get(group, key);
    return value ? to_int(*value) : std::nullopt;
}

}  // namespace

// The scale must be equal; the size tests then work in logical pixels. Threshold with Size 48 and
// Threshold 2 serves 46 to 50; the long casts keep size plus or minus threshold from overflowing
// int.
bool IconThemeDirectory::matches_size(int icon_size, int icon_scale) const {
    if (scale != icon_scale)
        return false;
    switch (type) {
        case Type::Fixed:
            return size == icon_size;
        case Type::Scalable:
            return min_size <= icon_size && icon_size <= max_size;
        case Type::Threshold:
            return static_cast<long>(size) - threshold <= icon_size &&
                   icon_size <= static_cast<long>(size) + threshold;
    }
    return false;
}

// Distances are in device pixels: the wanted size times icon_scale against folder sizes times the
// folder's scale. A Fixed folder of Size 32, Scale 2 asked for 48 at scale 1 gives |64 - 48| = 16;
// a Scalable folder whose range covers the wanted size gives 0.
int IconThemeDirectory::size_distance(int icon_size, int icon_scale) const {
    const long wanted = static_cast<long>(icon_size) * icon_scale;
    long distance = 0;
    switch (type) {
        case Type::Fixed:
            distance = std::labs(static_cast<long>(size) * scale - wanted);
            break;
        case Type::Scalable:
            if (wanted < static_cast<long>(min_size) * scale)
                distance = static_cast<long>(min_size) * scale - wanted;
            else if (wanted > static_cast<long>(max_size) * scale)
                distance = wanted - static_cast<long>(max_size) * scale;
            break;
        case Type::Threshold:
            if (wanted < (static_cast<long>(size) - threshold) * scale)
                distance = static_cast<long>(min_size) * scale - wanted;
            else if (wanted > (static_cast<long>(size) + threshold) * scale)
                distance = wanted - static_cast<long>(max_size) * scale;
            break;
    }
    // Negative values become 0 and large ones are capped at 10^9, so the result fits int and stays
    // below the INT_MAX that lookup starts its minimum from.
    if (distance < 0)
        distance = 0;
    return distance > 1'000'000'000 ? 1'000'000'000 : static_cast<int>(distance);
}

IconThemeIndex parse_icon_theme_index(std::string_view text) {
    std::map<std::string, Group, std::less<>> groups;
    Group* current = nullptr;
    // First pass: lines split on '\n' and trimmed, comments and blank lines skipped, keys
    // collected per group.
    while (!text.empty()) {
        const auto newline = text.find('\n');
        const std::string_view line = trim(text.substr(0, newline));
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        if (line.empty() || line.front() == '#')
            continue;
        // A header names the group between '[' and the first ']', ignoring text after it. A header
        // without ']' clears the current group, so its keys are dropped until the next valid
        // header; a repeated header returns to the same group.
        if (line.front() == '[') {
            const auto close = line.find(']');
            current = close == std::string_view::npos
                          ? nullptr
                          : &groups[std::string(line.substr(1, close - 1))];
            continue;
        }
        const auto eq = line.find('=');
        // Keys before any header and lines without '=' are ignored.
        if (!current || eq == std::string_view::npos)
            continue;
        // The first occurrence of a key counts.
        current->emplace(std::string(trim(line.substr(0, eq))),
                         std::string(trim(line.substr(eq + 1))));
    }

    IconThemeIndex index;
    const auto theme = groups.find(std::string_view("Icon Theme"));
    // Without an Icon Theme group the index is empty: no inherits and no folders.
    if (theme == groups.end())
        return index;
    if (auto inherits = get(theme->second, "Inherits"))
        index.inherits = split_list(*inherits);

    std::vector<std::string> folders;
    if (auto dirs = get(theme->second, "Directories"))
        folders = split_list(*dirs);
    if (auto scaled = get(theme->second, "ScaledDirectories")) {
        auto more = split_list(*scaled);
        folders.insert(folders.end(), more.begin(), more.end());
    }

    // A folder listed twice, for instance in both Directories and ScaledDirectories, is kept once
    // at its first position.
    std::set<std::string, std::less<>> seen;
    for (auto& folder : folders) {
        if (!safe_relative_folder(folder) || !seen.insert(folder).second)
            continue;
        const auto group = groups.find(std::string_view(folder));
        if (group == groups.end())
            continue;
        const auto size = int_key(group->second, "Size");
        // Folders lacking a group or a positive Size are skipped.
        if (!size || *size <= 0)
            continue;
        IconThemeDirectory dir;
        dir.path = folder;
        dir.size = *size;
        dir.scale = int_key(group->second, "Scale").value_or(1);
        if (dir.scale <= 0)
            dir.scale = 1;
        // An absent or unknown Type counts as Threshold.
        const auto type = get(group->second, "Type").value_or("Threshold");
        dir.type = type == "Fixed"      ? IconThemeDirectory::Type::Fixed
                   : type == "Scalable" ? IconThemeDirectory::Type::Scalable
                                        : IconThemeDirectory::Type::Threshold;
        // MinSize and MaxSize default to Size and Threshold to 2, so a folder group holding only
        // "Size=48" serves 46 to 48 plus 2.
        dir.min_size = int_key(group->second, "MinSize").value_or(dir.size);
        dir.max_size = int_key(group->second, "MaxSize").value_or(dir.size);
        dir.threshold = int_key(group->second, "Threshold").value_or(2);
        index.directories.push_back(std::move(dir));
    }
    return index;
}

}  // namespace vorel::frontend::icons
