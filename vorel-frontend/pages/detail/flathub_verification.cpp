#include "vorel-frontend/pages/detail/flathub_verification.h"

#include <qcoro/qcoronetworkreply.h>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <memory>

#include "libvorel/body_length.h"

namespace vorel::frontend::detail {

namespace {

// The coroutine resumes inside the reply's finished signal; the client and its reply are
// therefore deleted from the event loop afterwards, never during that signal.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

}  // namespace

FlathubApi FlathubApi::from_environment() {
    FlathubApi api;
    const QString base = qEnvironmentVariable("VOREL_FLATHUB_API");
    if (!base.isEmpty())
        api.base_url = base;
    return api;
}

QUrl flathub_verification_url(const QString& base_url, const QString& app_id) {
    if (app_id.isEmpty() || app_id == QLatin1String(".") || app_id == QLatin1String(".."))
        return {};
    QString base = base_url;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QByteArray encoded =
        base.toUtf8() + QByteArrayLiteral("/api/v2/appstream/") + QUrl::toPercentEncoding(app_id);
    QUrl url = QUrl::fromEncoded(encoded, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    return url;
}

bool verified_in_reply(const QByteArray& body) {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return false;
    const QJsonValue metadata = document.object().value(QLatin1String("metadata"));
    if (!metadata.isObject())
        return false;
    const QJsonValue verified =
        metadata.toObject().value(QLatin1String("flathub::verification::verified"));
    return verified.isBool() && verified.toBool();
}

QCoro::Task<bool> check_flathub_verification(QString app_id) {
    FlathubApi api = FlathubApi::from_environment();
    auto asking = check_flathub_verification(std::move(app_id), std::move(api));
    co_return co_await std::move(asking);
}

QCoro::Task<bool> check_flathub_verification(QString app_id, FlathubApi api) {
    const QUrl url = flathub_verification_url(api.base_url, app_id);
    if (!url.isValid())
        co_return false;

    // A new client per question; its reply is its child and goes with it.
    const std::unique_ptr<QNetworkAccessManager, DeleteLater> manager(new QNetworkAccessManager);
    QNetworkRequest request(url);
    request.setTransferTimeout(static_cast<int>(api.transfer_timeout.count()));
    QNetworkReply* reply = manager->get(request);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, max = api.max_body_bytes](qint64 received, qint64 total) {
                         if (received > max || total > max)
                             reply->abort();
                     });
    co_await reply;
    // The status is not looked at: only the body decides.
    if (reply->error() != QNetworkReply::NoError &&
        !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        co_return false;
    const QByteArray body = reply->readAll();
    if (!body_is_complete(reply->header(QNetworkRequest::ContentLengthHeader), body.size()))
        co_return false;
    co_return verified_in_reply(body);
}

}  // namespace vorel::frontend::detail
