#include "vorel-daemon/providers/appimage/github_client.h"

#include <QCoroSignal>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <cstdlib>

#include "libvorel/body_length.h"
#include "libvorel/http_status.h"
#include "vorel-daemon/logging.h"
#include "vorel-daemon/support/answer_cap.h"
#include "vorel-daemon/support/cancel_watch.h"

namespace vorel::daemon::providers::appimage {

namespace {

auto log() {
    return logger("vorel_daemon::providers::appimage");
}

// An error status (404, 500, ...) still comes with a body and is an answer; only a failed
// exchange (connection, TLS, cut transfer, time limit) is not.
bool is_status_error(QNetworkReply::NetworkError error) {
    const int code = static_cast<int>(error);
    return (code >= QNetworkReply::ContentAccessDenied &&
            code <= QNetworkReply::UnknownContentError) ||
           (code >= QNetworkReply::InternalServerError &&
            code <= QNetworkReply::UnknownServerError);
}

}  // namespace

QUrl github_api_base() {
    const char* value = std::getenv("VOREL_GITHUB_API");
    return QUrl(QString::fromUtf8(value && *value ? value : "https://api.github.com"));
}

bool is_permitted_address(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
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

QNetworkRequest GitHubClient::request_for(const QUrl& url) const {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray("vorel-daemon/1.0"));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setTransferTimeout(transfer_timeout_ms_);
    return request;
}

QNetworkReply* GitHubClient::start_get(const QUrl& url) {
    QNetworkReply* reply = http_->get(request_for(url));
    // A redirect is followed only to an address that could have been asked for directly.
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& target) {
        if (is_permitted_address(target))
            Q_EMIT reply->redirectAllowed();
        else
            reply->abort();
    });
    return reply;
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
    std::unique_ptr<QNetworkReply> reply(start_get(url));
    QNetworkReply* raw = reply.get();
    const AnswerCap cap(raw);
    CancelWatch stop(cancel_, [raw] { raw->abort(); });
    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    if (cap.exceeded()) {
        answer.error = cap.message();
        co_return answer;
    }

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    if (!status.isValid() || (error != QNetworkReply::NoError && !is_status_error(error))) {
        answer.error = reply->errorString().toStdString();
        co_return answer;
    }
    answer.body = reply->readAll();
    if (!body_is_complete(reply->header(QNetworkRequest::ContentLengthHeader),
                          answer.body.size())) {
        answer.error = "Connection closed";
        co_return answer;
    }
    answer.answered = true;
    answer.status = status.toInt();
    answer.reason =
        reason_phrase(answer.status, reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute))
            .toStdString();
    note_refusal(answer.status);
    co_return answer;
}

}  // namespace vorel::daemon::providers::appimage
