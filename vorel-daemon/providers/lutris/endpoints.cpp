#include "vorel-daemon/providers/lutris/endpoints.h"

namespace vorel::daemon::providers::lutris {

namespace {

constexpr const char* kDefaultListBase = "https://vorel.quenbyos.org";
constexpr const char* kDefaultApiBase = "https://lutris.net";

QString setting(const char* name, const char* fallback) {
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}

// The base without trailing slashes, joined with an already encoded path. Anything but an
// http(s) address with a host gives an invalid URL, which the request refuses: the network
// library would also open file: and data: addresses.
QUrl join(QString base, const QByteArray& encoded_path) {
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QUrl url = QUrl::fromEncoded(base.toUtf8() + encoded_path, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    return url;
}

}  // namespace

LutrisEndpoints LutrisEndpoints::from_environment() {
    return {setting("VOREL_LUTRIS_LIST_URL", kDefaultListBase),
            setting("VOREL_LUTRIS_URL", kDefaultApiBase)};
}

QByteArray path_segment(std::string_view text) {
    return QUrl::toPercentEncoding(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

bool is_dot_segment(std::string_view text) {
    return text == "." || text == "..";
}

QUrl LutrisEndpoints::whitelist_url() const {
    return join(list_base, "/lutris.txt");
}

QUrl LutrisEndpoints::game_url(std::string_view game_slug) const {
    if (is_dot_segment(game_slug))
        return {};
    return join(api_base, "/api/games/" + path_segment(game_slug));
}

QUrl LutrisEndpoints::page_url(std::string_view game_slug) const {
    if (is_dot_segment(game_slug))
        return {};
    return join(api_base, "/games/" + path_segment(game_slug) + "/");
}

}  // namespace vorel::daemon::providers::lutris
