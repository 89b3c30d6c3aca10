#pragma once

#include <QString>
#include <QUrl>
#include <string_view>

namespace vorel::daemon::providers::lutris {

// The two outside services of the Lutris catalogue. Their base addresses are settings:
// VOREL_LUTRIS_LIST_URL (the curated-list server) and VOREL_LUTRIS_URL (the Lutris web service),
// so that tests can point them at a local server.
struct LutrisEndpoints {
    QString list_base;
    QString api_base;

    static LutrisEndpoints from_environment();

    // list_base + "/lutris.txt"
    QUrl whitelist_url() const;
    // api_base + "/api/games/" + the slug as one percent-encoded path segment. A slug "." or
    // ".." cannot be one (URL libraries and servers resolve it as a step up, even encoded as
    // %2E): its address is invalid, and no request is made.
    QUrl game_url(std::string_view game_slug) const;
    // api_base + "/games/" + the slug as one percent-encoded path segment + "/"; the same rule.
    QUrl page_url(std::string_view game_slug) const;
};

// `text` as one path segment: everything but the unreserved characters percent-encoded.
QByteArray path_segment(std::string_view text);
// "." or "..".
bool is_dot_segment(std::string_view text);

}  // namespace vorel::daemon::providers::lutris
