#include "vorel-daemon/providers/lutris/http.h"

#include "libvorel/http_fetch.h"

namespace vorel::daemon::providers::lutris {

namespace {

std::string seconds_text(std::chrono::milliseconds limit) {
    const auto ms = limit.count();
    if (ms % 1000 == 0)
        return std::to_string(ms / 1000) + " seconds";
    return std::to_string(ms) + " milliseconds";
}

}  // namespace

std::string HttpAnswer::status_text() const {
    std::string text = std::to_string(status);
    if (!reason.isEmpty())
        text += " " + reason.toStdString();
    return text;
}

QCoro::Task<Expected<HttpAnswer, std::string>> http_get(QUrl url, HttpLimits limits) {
    http::FetchOptions options;
    options.stall = limits.quiet;
    options.total = limits.total;
    auto fetching = http::fetch(std::move(url), std::move(options));
    const http::Fetched fetched = co_await std::move(fetching);

    using Outcome = http::Fetched::Outcome;
    switch (fetched.outcome) {
        case Outcome::Refused:
            co_return std::string("not a valid http or https address");
        case Outcome::TooLarge:
            co_return http::answer_too_large(http::kMaxAnswerBytes);
        case Outcome::Stalled:
            co_return "no data from the server for " + seconds_text(limits.quiet);
        case Outcome::TimedOut:
            co_return "no complete answer within " + seconds_text(limits.total);
        case Outcome::Cancelled:
        case Outcome::TooSlow:
        case Outcome::Finished:
            break;
    }
    if (fetched.transport_failed())
        co_return fetched.error_text.toStdString();
    if (!fetched.complete)
        co_return std::string("Connection closed before the whole body arrived");
    co_return HttpAnswer{*fetched.status, fetched.reason, fetched.content_type, fetched.body};
}

}  // namespace vorel::daemon::providers::lutris
