#include "vorel-daemon/providers/appimage/lookup_failure.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

#include "libvorel/control_text.h"

namespace vorel::daemon::providers::appimage {

namespace {

// GitHub's messages are a sentence or two; anything longer is cut to this many bytes.
constexpr std::size_t kMessageBytes = 200;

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

// The "message" of GitHub's JSON error answer, or empty.
std::string message_of(const HttpAnswer& answer) {
    const nlohmann::json body =
        nlohmann::json::parse(answer.body.begin(), answer.body.end(), nullptr, false);
    if (!body.is_object())
        return {};
    const auto message = body.find("message");
    if (message == body.end() || !message->is_string())
        return {};
    return message->get<std::string>();
}

bool requests_used_up(const HttpAnswer& answer) {
    return header(answer, "X-RateLimit-Remaining") == QByteArray("0");
}

// GitHub's message, kept to one line and a few words, for a log line or an error text.
std::string shown(std::string message) {
    if (message.size() > kMessageBytes) {
        std::size_t cut = kMessageBytes;
        // Not inside a UTF-8 sequence.
        while (cut > 0 && (static_cast<unsigned char>(message[cut]) & 0xC0) == 0x80)
            --cut;
        message = message.substr(0, cut) + "…";
    }
    return single_line(message);
}

std::string when_to_retry(const HttpAnswer& answer, const QDateTime& now) {
    // GitHub asks to wait the retry-after seconds when it sends them, else until the reset when
    // no request is left, else at least a minute: with requests left the reset is not the end of
    // this limit.
    if (const auto wait = seconds(header(answer, "Retry-After")))
        return "try again in " + std::to_string(*wait) + (*wait == 1 ? " second" : " seconds");
    if (const auto reset = seconds(header(answer, "X-RateLimit-Reset"));
        reset && requests_used_up(answer)) {
        const QDateTime at = QDateTime::fromSecsSinceEpoch(*reset, Qt::UTC);
        const long long wait = std::max<long long>(0, now.secsTo(at));
        return "try again after " +
               at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString() + " UTC (in " +
               std::to_string(wait) + (wait == 1 ? " second)" : " seconds)");
    }
    return "try again in a minute at the earliest";
}

}  // namespace

bool is_rate_limited(const HttpAnswer& answer) {
    if (!answer.answered)
        return false;
    if (answer.status == 429)
        return true;
    if (answer.status != 403)
        return false;
    if (requests_used_up(answer) || header(answer, "Retry-After"))
        return true;
    // The secondary limit is told by its message alone: the counts of the primary one still
    // show requests remaining.
    return QString::fromStdString(message_of(answer))
        .contains(QStringLiteral("rate limit"), Qt::CaseInsensitive);
}

std::optional<std::string> lookup_failure(const HttpAnswer& answer, const QDateTime& now) {
    if (!answer.answered)
        return "GitHub could not be asked: " + (answer.error.empty() ? "no answer" : answer.error);
    if (answer.success() || answer.status == 404)
        return std::nullopt;
    if (is_rate_limited(answer))
        return "GitHub refused the request for now (rate limit); " + when_to_retry(answer, now);
    if (answer.status >= 500)
        return "GitHub could not answer: " + answer.status_text();
    std::string why = "GitHub refused the request: " + answer.status_text();
    if (const std::string message = message_of(answer); !message.empty())
        why += " (" + shown(message) + ")";
    return why;
}

std::string unreadable_answer() {
    return "GitHub's answer could not be read";
}

}  // namespace vorel::daemon::providers::appimage
