#include "vorel-frontend/pages/detail/flathub_verification.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "libvorel/http_fetch.h"

namespace vorel::frontend::detail {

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

QCoro::Task<bool> check_flathub_verification(QString app_id, DownloadScope scope) {
    FlathubApi api = FlathubApi::from_environment();
    auto asking = check_flathub_verification(std::move(app_id), std::move(api), std::move(scope));
    co_return co_await std::move(asking);
}

QCoro::Task<bool> check_flathub_verification(QString app_id, FlathubApi api, DownloadScope scope) {
    const QUrl url = flathub_verification_url(api.base_url, app_id);
    if (!url.isValid())
        co_return false;

    http::FetchOptions options;
    options.stall = api.transfer_timeout;
    options.total = api.total;
    options.max_bytes = api.max_body_bytes;
    options.cancel = scope.hook();
    auto asking = http::fetch(url, std::move(options));
    const http::Fetched fetched = co_await std::move(asking);
    // The status is not looked at: only the body decides.
    if (fetched.outcome != http::Fetched::Outcome::Finished || scope.cancelled() ||
        (fetched.error != QNetworkReply::NoError && !fetched.status) || !fetched.complete)
        co_return false;
    co_return verified_in_reply(fetched.body);
}

}  // namespace vorel::frontend::detail
