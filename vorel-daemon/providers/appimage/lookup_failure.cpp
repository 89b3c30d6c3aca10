#include "vorel-daemon/providers/appimage/lookup_failure.h"

#include <algorithm>
#include <charconv>

namespace vorel::daemon::providers::appimage {

namespace {

std::optional<QByteArray> header(const HttpAnswer& answer, const char* name) {
    for (const auto& [key, value] : answer.headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value.trimmed();
    }
    return std::nullopt;
}

// A count of seconds as GitHub sends them, or nothing.
std::optional<long long> seconds(const std::optional<QByteArray>& value) {
    if (!value || value->isEmpty())
        return std::nullopt;
    long long out = 0;
    const char* end = value->constData() + value->size();
    const auto [at, error] = std::from_chars(value->constData(), end, out);
    if (error != std::errc() || at != end || out < 0)
        return std::nullopt;
    return out;
}

std::string when_to_retry(const HttpAnswer& answer, const QDateTime& now) {
    // GitHub asks to wait the Retry-After seconds when it sends them, else until the reset.
    if (const auto wait = seconds(header(answer, "Retry-After")))
        return "try again in " + std::to_string(*wait) + (*wait == 1 ? " second" : " seconds");
    if (const auto reset = seconds(header(answer, "X-RateLimit-Reset"))) {
        const QDateTime at = QDateTime::fromSecsSinceEpoch(*reset, Qt::UTC);
        const long long wait = std::max<long long>(0, now.secsTo(at));
        return "try again after " +
               at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString() + " UTC (in " +
               std::to_string(wait) + (wait == 1 ? " second)" : " seconds)");
    }
    return "try again later";
}

}  // namespace

std::optional<std::string> lookup_failure(const HttpAnswer& answer, const QDateTime& now) {
    if (!answer.answered)
        return "GitHub could not be asked: " + (answer.error.empty() ? "no answer" : answer.error);
    const bool rate_limited =
        answer.status == 429 ||
        (answer.status == 403 && (header(answer, "X-RateLimit-Remaining") == QByteArray("0") ||
                                  header(answer, "Retry-After")));
    if (rate_limited)
        return "GitHub refused the request for now (rate limit); " + when_to_retry(answer, now);
    if (answer.status >= 500)
        return "GitHub could not answer: " + answer.status_text();
    return std::nullopt;
}

}  // namespace vorel::daemon::providers::appimage
