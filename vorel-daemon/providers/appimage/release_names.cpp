#include "vorel-daemon/providers/appimage/release_names.h"

#include <vector>

#include "vorel-daemon/providers/appimage/machine_arch.h"
#include "vorel-daemon/support/lower_case.h"
#include "vorel-daemon/support/text_lines.h"

namespace vorel::daemon::providers::appimage {

namespace {

std::string normal_version(std::string_view version) {
    while (version.starts_with('v'))
        version.remove_prefix(1);
    return lower_case(version);
}

}  // namespace

bool glob_matches(std::string_view pattern, std::string_view text) {
    const auto parts = split_parts(pattern, '*');
    if (parts.size() == 1)
        return text == pattern;
    std::size_t position = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string_view part = parts[i];
        if (part.empty())
            continue;
        const std::string_view rest = text.substr(position);
        if (i == 0) {
            if (!rest.starts_with(part))
                return false;
            position += part.size();
        } else if (i == parts.size() - 1) {
            return rest.ends_with(part);
        } else {
            const auto at = rest.find(part);
            if (at == std::string_view::npos)
                return false;
            position += at + part.size();
        }
    }
    return true;
}

std::optional<std::pair<std::string, std::string>> parse_stem_name_version(std::string_view stem) {
    std::string version;
    std::vector<std::string_view> name_tokens;
    for (std::string_view token : split_parts(stem, '-')) {
        if (is_architecture_word(lower_case(token)))
            continue;
        if (!token.empty() && token.front() >= '0' && token.front() <= '9' &&
            token.find('.') != std::string_view::npos) {
            version = std::string(token);
            break;
        }
        name_tokens.push_back(token);
    }
    if (name_tokens.empty())
        return std::nullopt;
    std::string name;
    for (std::size_t i = 0; i < name_tokens.size(); ++i) {
        if (i > 0)
            name += '-';
        name += name_tokens[i];
    }
    return std::make_pair(lower_case(name), std::move(version));
}

bool versions_differ(std::string_view a, std::string_view b) {
    return normal_version(a) != normal_version(b);
}

}  // namespace vorel::daemon::providers::appimage
