#include "vorel-daemon/providers/lutris/whitelist.h"

#include <QString>

#include "libvorel/control_text.h"
#include "vorel-daemon/support/lower_case.h"
#include "vorel-daemon/support/text_lines.h"

namespace vorel::daemon::providers::lutris {

std::vector<WhitelistEntry> parse_whitelist(std::string_view text) {
    std::vector<WhitelistEntry> entries;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view raw = text.substr(start, end - start);
        start = end + 1;
        // Unicode white space at both ends (a closing carriage return among it).
        const QString line =
            QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size())).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const std::string bytes = line.toStdString();
        // Slugs become the client's argument and database key, where a NUL would cut them short.
        if (has_control_characters(bytes))
            continue;
        const std::size_t colon = bytes.find(':');
        if (colon == std::string::npos)
            entries.push_back({bytes, bytes});
        else
            entries.push_back({bytes.substr(colon + 1), bytes.substr(0, colon)});
    }
    return entries;
}

bool is_web_page(std::string_view content_type, std::string_view body) {
    // The media type without its parameters ("text/html; charset=utf-8").
    const std::string media = lower_case(trimmed(content_type.substr(0, content_type.find(';'))));
    if (media == "text/html" || media == "application/xhtml+xml")
        return true;
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (body.starts_with(kByteOrderMark))
        body.remove_prefix(kByteOrderMark.size());
    return trimmed(body).starts_with('<');
}

}  // namespace vorel::daemon::providers::lutris
