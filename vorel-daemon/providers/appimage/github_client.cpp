#include "vorel-daemon/providers/appimage/github_client.h"

#include <cmath>
#include <cstdlib>

#include "libvorel/http_fetch.h"
#include "libvorel/http_transfer.h"
#include "vorel-daemon/providers/appimage/log.h"
#include "vorel-daemon/providers/appimage/lookup_failure.h"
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

GitHubClient::GitHubClient(CancelHandle cancel, QUrl api_base, int transfer_timeout_ms)
    : cancel_(std::move(cancel)),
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

namespace {

// A positive number from the environment, else `fallback`.
double setting(const char* name, double fallback) {
    const char* value = std::getenv(name);
    if (!value || !*value)
        return fallback;
    char* end = nullptr;
    const double number = std::strtod(value, &end);
    if (end == value || *end != '\0' || !std::isfinite(number) || number <= 0 || number > 1e9)
        return fallback;
    return number;
}

}  // namespace

http::FetchOptions::MinRate GitHubClient::download_rate() {
    const double per_second = setting("VOREL_DOWNLOAD_MIN_RATE", 1024);
    const double window_s = setting("VOREL_DOWNLOAD_RATE_WINDOW", 60);
    const auto window =
        std::chrono::milliseconds(static_cast<long long>(std::ceil(window_s * 1000)));
    return {static_cast<qint64>(std::ceil(per_second)), window};
}

std::unique_ptr<http::Transfer> GitHubClient::start_get(const QUrl& url, qint64 max_bytes) {
    http::FetchOptions download = options();
    // A large file on a slow line may take hours; a line too slow to finish is given up instead.
    download.total.reset();
    download.min_rate = download_rate();
    download.max_bytes = max_bytes;
    auto transfer = std::make_unique<http::Transfer>(url, std::move(download));
    // Keeps at most this much of the body in memory; the rest waits in the connection.
    transfer->set_read_buffer_size(256 * 1024);
    return transfer;
}

void GitHubClient::note_refusal(const HttpAnswer& answer) {
    if (rate_limit_logged_ || !is_rate_limited(answer))
        return;
    rate_limit_logged_ = true;
    log()->warn("GitHub API refused a request with status {} (rate limit); the other checks go on",
                answer.status);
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
    auto fetching = http::fetch(std::move(url), std::move(fetch_options));
    const http::Fetched fetched = co_await std::move(fetching);
    if (fetched.outcome == http::Fetched::Outcome::TooLarge) {
        answer.error = http::answer_too_large(http::kMaxAnswerBytes);
        co_return answer;
    }
    // A limit or a cancel: the fetch names it.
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
    note_refusal(answer);
    co_return answer;
}

}  // namespace vorel::daemon::providers::appimage
