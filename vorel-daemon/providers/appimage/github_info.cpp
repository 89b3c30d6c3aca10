#include "vorel-daemon/providers/appimage/github_info.h"

#include <QByteArray>
#include <cstdlib>
#include <vector>

#include "vorel-daemon/support/text_lines.h"

namespace vorel::daemon::providers::appimage {

namespace {

std::string without_zsync(std::string_view pattern) {
    if (pattern.ends_with(".zsync"))
        pattern.remove_suffix(6);
    return std::string(pattern);
}

void strip_repeated(std::string_view& text, const std::string& prefix) {
    while (!prefix.empty() && text.starts_with(prefix))
        text.remove_prefix(prefix.size());
}

// The release a file address under a repository names: "releases/download/<tag>/<file>" names
// the tag (spelt as in an address), "releases/latest/download/<file>" and any other address the
// latest release.
std::string release_tag_of(std::string_view in_repository) {
    constexpr std::string_view kDownload = "releases/download/";
    if (!in_repository.starts_with(kDownload))
        return "latest";
    in_repository.remove_prefix(kDownload.size());
    const auto file = in_repository.rfind('/');
    if (file == std::string_view::npos || file == 0)
        return "latest";
    const QByteArray tag = QByteArray(in_repository.data(), static_cast<qsizetype>(file));
    return QByteArray::fromPercentEncoding(tag).toStdString();
}

}  // namespace

std::string web_host_of(std::string_view base_address) {
    if (const auto scheme = base_address.find("://"); scheme != std::string_view::npos)
        base_address.remove_prefix(scheme + 3);
    return std::string(base_address.substr(0, base_address.find('/')));
}

std::string github_web_host() {
    const char* base = std::getenv("VOREL_GITHUB_WEB");
    return base && *base ? web_host_of(base) : "github.com";
}

std::optional<GitHubInfo> parse_github_info(std::string_view update_info) {
    return parse_github_info(update_info, github_web_host());
}

std::optional<GitHubInfo> parse_github_info(std::string_view update_info,
                                            std::string_view web_host) {
    const auto parts = split_parts(update_info, '|', 5);
    if (parts.size() < 2)
        return std::nullopt;
    if (parts.size() >= 5 && parts[0].size() == 17) {
        if (parts[0] != "gh-releases-zsync")
            return std::nullopt;
        return GitHubInfo{std::string(parts[1]), std::string(parts[2]), without_zsync(parts[4]),
                          std::string(parts[3])};
    }
    if (parts[0] != "zsync")
        return std::nullopt;
    const std::string_view address = parts[1];
    if (address.find(web_host) == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = address;
    strip_repeated(rest, "https://" + std::string(web_host) + "/");
    strip_repeated(rest, "http://" + std::string(web_host) + "/");
    const auto segments = split_parts(rest, '/', 3);
    if (segments.size() < 2)
        return std::nullopt;
    const auto slash = address.rfind('/');
    const std::string_view last =
        slash == std::string_view::npos ? address : address.substr(slash + 1);
    return GitHubInfo{std::string(segments[0]), std::string(segments[1]), without_zsync(last),
                      segments.size() == 3 ? release_tag_of(segments[2]) : "latest"};
}

}  // namespace vorel::daemon::providers::appimage
