#include "vorel-daemon/providers/appimage/github_client.h"

#include <QNetworkAccessManager>
#include <cstdlib>

#include "libvorel/http_fetch.h"
#include "vorel-daemon/providers/appimage/log.h"
#include "vorel-daemon/support/cancel_watch.h"

namespace vorel::daemon::providers::appimage {

QUrl github_api_base() {
    const char* value = std::getenv("VOREL_GITHUB_API");
    return QUrl(QString::fromUtf8(value && *value ? value : "https://api.github.com"));
}

bool is_permitted_address(const QUrl& url) {
    return http::is_permitted(url, http::AddressPolicy::SecureOrLoopback);
}

std::string HttpAnswer::status_text() const {
    return reason.empty() ? std::to_string(status) : std::to_string(status) + " " + reason;
}

GitHubClient::GitHubClient(std::shared_ptr<QNetworkAccessManager> http, CancelHandle cancel,
                           QUrl api_base, int transfer_timeout_ms)
    : http_(std::move(http)),
      cancel_(std::move(cancel)),
      api_base_(std::move(api_base)),
      transfer_timeout_ms_(transfer_timeout_ms) {}

QUrl GitHubClient::api_url(const std::vector<std::string>& segments,
                           const std::vector<std::pair<std::string, std::string>>& query) const {
    QByteArray path = api_base_.path(QUrl::FullyEncoded).toUtf8();
    while (path.endsWith('/'))
        path.chop(1);
    for (const auto& segment : segments)
        path += '/' + QUrl::toPercentEncoding(QString::fromStdString(segment));
    QByteArray encoded_query;
    for (const auto& [key, value] : query) {
        if (!encoded_query.isEmpty())
            encoded_query += '&';
        encoded_query += QUrl::toPercentEncoding(QString::fromStdString(key)) + '=' +
                         QUrl::toPercentEncoding(QString::fromStdString(value));
    }
    QUrl url = api_base_;
    url.setPath(QString::fromLatin1(path), QUrl::StrictMode);
    url.setQuery(encoded_query.isEmpty() ? QString() : QString::fromLatin1(encoded_query),
                 QUrl::StrictMode);
    return url;
}

http::FetchOptions GitHubClient::options() const {
    http::FetchOptions options;
    options.policy = http::AddressPolicy::SecureOrLoopback;
    options.stall = std::chrono::milliseconds(transfer_timeout_ms_);
    options.headers = {{QByteArray("User-Agent"), QByteArray("vorel-daemon/1.0")}};
    return options;
}

QNetworkReply* GitHubClient::start_get(const QUrl& url) {
    return http::start_get(*http_, url, options());
}

void GitHubClient::note_refusal(int status) {
    if ((status != 403 && status != 429) || rate_limit_logged_)
        return;
    rate_limit_logged_ = true;
    log()->warn("GitHub API refused a request with status {} (rate limit); the other checks go on",
                status);
}

QCoro::Task<HttpAnswer> GitHubClient::get(QUrl url) {
    HttpAnswer answer;
    if (!is_permitted_address(url)) {
        answer.error = "Refusing a request that is not https: " + url.toString().toStdString();
        co_return answer;
    }
    if (cancel_.is_cancelled()) {
        answer.error = "Cancelled";
        co_return answer;
    }
    http::FetchOptions fetch_options = options();
    fetch_options.cancel = cancel_hook(cancel_);
    auto fetching = http::fetch(*http_, std::move(url), std::move(fetch_options));
    const http::Fetched fetched = co_await std::move(fetching);
    if (fetched.outcome == http::Fetched::Outcome::TooLarge) {
        answer.error = http::answer_too_large(http::kMaxAnswerBytes);
        co_return answer;
    }
    // A stall or a cancel ends the transfer as the network library's aborted one.
    if (fetched.outcome != http::Fetched::Outcome::Finished || fetched.transport_failed()) {
        answer.error = fetched.error_text.toStdString();
        co_return answer;
    }
    if (!fetched.complete) {
        answer.error = "Connection closed";
        co_return answer;
    }
    answer.answered = true;
    answer.status = *fetched.status;
    answer.reason = fetched.reason.toStdString();
    answer.body = fetched.body;
    answer.headers = fetched.headers;
    note_refusal(answer.status);
    co_return answer;
}

}  // namespace vorel::daemon::providers::appimage
