#include "vorel-daemon/providers/appimage/names.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "libvorel/types.h"
#include "libvorel/utf8_lossy.h"
#include "tamber/console.h"

namespace vorel::daemon::providers::appimage {

std::optional<std::string> stem_from_path(const std::filesystem::path& path) {
    const std::string name = path.filename().native();
    if (name.size() < 9 || !is_valid_utf8(name) || has_control_characters(name))
        return std::nullopt;
    std::string suffix = name.substr(name.size() - 9);
    std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (suffix != ".appimage")
        return std::nullopt;
    return name.substr(0, name.size() - 9);
}

bool is_appimage_path(const std::filesystem::path& path) {
    return stem_from_path(path).has_value();
}

bool directly_inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    const std::filesystem::path normal = path.lexically_normal();
    const std::filesystem::path name = normal.filename();
    return normal.is_absolute() && !name.empty() && name != "." && name != ".." &&
           normal.parent_path() == folder.lexically_normal();
}

std::string display_form(const std::filesystem::path& path) {
    return utf8_lossy(path.native());
}

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : utf8_lossy(text)) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char buffer[12];
                    std::snprintf(buffer, sizeof buffer, "\\u{%x}", c);
                    out += buffer;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::string os_error_text(const std::error_code& error) {
    return tamber::console::os_error(error);
}

std::string uuid_simple() {
    std::string id = new_uuid_v4();
    id.erase(std::remove(id.begin(), id.end(), '-'), id.end());
    return id;
}

bool ends_in_uuid_after(std::string_view name, std::string_view infix) {
    constexpr std::size_t kHexDigits = 32;
    if (name.size() < kHexDigits + infix.size())
        return false;
    const std::string_view hex = name.substr(name.size() - kHexDigits);
    name.remove_suffix(kHexDigits);
    return name.ends_with(infix) && std::all_of(hex.begin(), hex.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::string extension_or(const std::filesystem::path& path, std::string_view fallback) {
    std::string ext = path.extension().native();
    if (ext.size() <= 1 || !is_valid_utf8(ext))
        return std::string(fallback);
    return ext.substr(1);
}

}  // namespace vorel::daemon::providers::appimage
