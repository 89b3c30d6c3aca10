#include "vorel-daemon/providers/native/container_list.h"

#include "vorel-daemon/support/text_lines.h"

namespace vorel::daemon::providers {

namespace {

std::string_view trimmed(std::string_view s) {
    constexpr std::string_view blanks = " \t\n\r\f\v";
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

}  // namespace

bool list_shows_container(std::string_view output, std::string_view container) {
    for (std::string_view line : text_lines(output)) {
        const auto bar = line.find('|');
        if (bar == std::string_view::npos)
            continue;
        std::string_view field = line.substr(bar + 1);
        field = field.substr(0, field.find('|'));
        if (trimmed(field) == container)
            return true;
    }
    return false;
}

}  // namespace vorel::daemon::providers
