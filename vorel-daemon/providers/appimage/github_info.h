#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorel::daemon::providers::appimage {

// The GitHub release source named by an AppImage's update information.
struct GitHubInfo {
    std::string owner;
    std::string repo;
    std::string pattern;  // asset-name pattern with "*" wildcards
    // The release tag the AppImage follows; "latest" or empty: the latest release.
    std::string tag;
    bool operator==(const GitHubInfo&) const = default;
};

// The GitHub web host that zsync addresses are recognised by: the host (with its port) of the
// base address VOREL_GITHUB_WEB ("https://github.com" when unset).
std::string github_web_host();
// The host and port of a base address: "https://github.com/" -> "github.com".
std::string web_host_of(std::string_view base_address);

// The release source of the "gh-releases-zsync|owner|repo|tag|pattern" form or of a
// "zsync|<address on the web host>" form; nothing for any other text. An address of a release
// file, "<owner>/<repo>/releases/download/<tag>/<file>", follows that tag's release, as the first
// form does ("continuous" is a release of its own, not the latest one).
std::optional<GitHubInfo> parse_github_info(std::string_view update_info,
                                            std::string_view web_host);
std::optional<GitHubInfo> parse_github_info(std::string_view update_info);

}  // namespace vorel::daemon::providers::appimage
