#include "vorel-daemon/providers/flatpak/ref_download.h"

#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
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

QCoro::Task<Result<QByteArray>> download_reference(std::string url, CancelHandle cancel,
                                                   std::chrono::milliseconds stall_limit) {
    const QUrl address(QString::fromStdString(url), QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        co_return VorelError::provider_error(
            "Flatpak references are fetched over http or https only");
    if (cancel.is_cancelled())
        co_return VorelError::transaction_failed("Cancelled");

    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(address)));
    QByteArray body;
    bool too_large = false;
    bool stalled = false;
    // Restarted by every sign of life; a server that accepts and then sends nothing would
    // otherwise hold the transaction for ever.
    QTimer stall;
    stall.setSingleShot(true);
    QObject::connect(&stall, &QTimer::timeout, reply.get(), [&] {
        stall.stop();
        stalled = true;
        reply->abort();
    });
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &stall,
                     [&] { stall.start(stall_limit); });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&] {
        stall.start(stall_limit);
        body += reply->readAll();
        if (body.size() > kMaxReferenceBytes) {
            too_large = true;
            reply->abort();
        }
    });
    stall.start(stall_limit);
    // Cancelling may happen on any thread; the abort itself runs on the reply's. The
    // subscription ends before the reply goes, and its end waits for a cancel in progress.
    QNetworkReply* target = reply.get();
    const CancelHandle::Subscription on_cancel = cancel.on_cancelled([target] {
        QMetaObject::invokeMethod(target, &QNetworkReply::abort, Qt::QueuedConnection);
    });
    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    stall.stop();
    if (cancel.is_cancelled())
        co_return VorelError::transaction_failed("Cancelled");
    if (stalled) {
        co_return VorelError::provider_error(
            "Flatpak reference download stalled: nothing received for " +
            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(stall_limit).count()) +
            " s");
    }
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
