#include "vorel-daemon/providers/appimage/desktop_entry.h"

#include "vorel-daemon/providers/appimage/names.h"

namespace vorel::daemon::providers::appimage {

namespace {

constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

std::string doubled_percent(std::string_view text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '%')
            out += '%';
    }
    return out;
}

}  // namespace

std::string exec_word(std::string_view path) {
    if (path.find_first_of(kReserved) == std::string_view::npos)
        return doubled_percent(path);
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    // The string escaping that applies to every value of the file.
    std::string escaped;
    for (char c : quoted) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '\n')
            escaped += "\\n";
        else
            escaped += c;
    }
    return doubled_percent(escaped);
}

std::string desktop_entry_text(const DesktopEntryValues& v) {
    std::string out = "[Desktop Entry]\nType=Application\n";
    const auto line = [&](const char* key, std::string_view value) {
        out.append(key).append("=").append(value).append("\n");
    };
    line("Name", single_line(v.name));
    line("Comment", single_line(v.comment));
    line("Exec", exec_word(v.path));
    line("Icon", single_line(v.icon));
    line("Categories", v.categories.empty() ? "Utility;" : single_line(v.categories));
    line("Version", single_line(v.version));
    line("X-AppImage-Path", single_line(v.path));
    line("X-AppImage-Update-Information", single_line(v.update_info));
    return out;
}

}  // namespace vorel::daemon::providers::appimage
