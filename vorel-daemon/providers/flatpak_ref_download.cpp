#include "vorel-daemon/providers/flatpak_ref_download.h"

#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <memory>

#include "libvorel/body_length.h"

namespace vorel::daemon::providers::flatpak {

namespace {

// What Qt itself says when it notices the early close.
constexpr const char* kBrokenOff = "Connection closed";

// An answer with an error status (404, 500, ...) still carries a body, which is read like any
// other; only a failed exchange (connection, TLS, cut transfer) is an error.
bool is_status_error(QNetworkReply::NetworkError error) {
    const int code = static_cast<int>(error);
    return (code >= QNetworkReply::ContentAccessDenied &&
            code <= QNetworkReply::UnknownContentError) ||
           (code >= QNetworkReply::InternalServerError &&
            code <= QNetworkReply::UnknownServerError);
}

}  // namespace

QCoro::Task<Result<QByteArray>> download_reference(std::string url) {
    const QUrl address(QString::fromStdString(url), QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        co_return VorelError::provider_error(
            "Flatpak references are fetched over http or https only");

    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(address)));
    QByteArray body;
    bool too_large = false;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&] {
        body += reply->readAll();
        if (body.size() > kMaxReferenceBytes) {
            too_large = true;
            reply->abort();
        }
    });
    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    if (too_large)
        co_return VorelError::provider_error("Flatpak reference is larger than 1 MiB");
    if (reply->error() != QNetworkReply::NoError && !is_status_error(reply->error()))
        co_return VorelError::provider_error(reply->errorString().toStdString());
    body += reply->readAll();
    if (body.size() > kMaxReferenceBytes)
        co_return VorelError::provider_error("Flatpak reference is larger than 1 MiB");
    if (!body_is_complete(reply->header(QNetworkRequest::ContentLengthHeader), body.size()))
        co_return VorelError::provider_error(kBrokenOff);
    co_return body;
}

}  // namespace vorel::daemon::providers::flatpak
