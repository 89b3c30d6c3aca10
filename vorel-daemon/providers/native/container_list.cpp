/*
 * Scans the output of distrobox list line by line, looking for the container name in its second
 * column.
 */
#include "vorel-daemon/providers/native/container_list.h"

#include "vorel-daemon/support/text_lines.h"

namespace vorel::daemon::providers {

bool list_shows_container(std::string_view output, std::string_view container) {
    for (std::string_view line : text_lines(output)) {
        const auto bar = line.find('|');
        if (bar == std::string_view::npos)
            continue;
        std::string_view field = line.substr(bar + 1);
        // The column is cut at the next bar, or runs to the line's end when there is none: "x |
        // name" yields " name", which trims to "name".
        field = field.substr(0, field.find('|'));
        if (trimmed(field) == container)
            return true;
    }
    return false;
}

}  // namespace vorel::daemon::providers
