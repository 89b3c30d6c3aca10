#include "vorel-frontend/icons/remote_icon.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent>
#include <memory>

#include "libvorel/body_length.h"
#include "vorel-frontend/icons/icon_decoding.h"

namespace vorel::frontend::icons {

namespace {

// Decoding gets a pool of its own: a blocking-pool job that waits for a download must never
// wait for a free thread of its own pool.
QThreadPool& decode_pool() {
    static QThreadPool pool;
    return pool;
}

bool is_web_address(const QUrl& url) {
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

// Whether the body of a finished reply is the server's answer. An HTTP error status still
// carries a body worth decoding; a transfer that failed or was cut does not.
bool has_complete_body(const QNetworkReply& reply) {
    if (!reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return false;
    const auto error = reply.error();
    return error == QNetworkReply::NoError ||
           (error >= QNetworkReply::ContentAccessDenied && error != QNetworkReply::ProtocolFailure);
}

}  // namespace

QCoro::Task<std::optional<RawIcon>> download_image(QString url, QSize box, DownloadLimits limits) {
    const QUrl address(url);
    if (!is_web_address(address))
        co_return std::nullopt;

    // A new client per download; it and its reply end with this coroutine.
    const auto manager = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(address);
    request.setTransferTimeout(static_cast<int>(limits.transfer_timeout.count()));
    const std::unique_ptr<QNetworkReply> reply(manager->get(request));
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                     [r = reply.get(), max = limits.max_body_bytes](qint64 received, qint64 total) {
                         if (received > max || total > max)
                             r->abort();
                     });
    co_await reply.get();
    QByteArray body;
    // The abort above may come too late for a fast server; the body is checked again.
    if (has_complete_body(*reply) && reply->bytesAvailable() <= limits.max_body_bytes)
        body = reply->readAll();
    if (!body_is_complete(reply->header(QNetworkRequest::ContentLengthHeader), body.size()))
        body.clear();

    // Always leave through the decoding pool, also without a body: the coroutine resumed inside
    // the reply's finished signal, where the reply must not be deleted. (Named values instead
    // of temporaries inside co_await: g++ 12 destroys some of those twice.)
    auto decode = [body, box]() -> std::optional<RawIcon> {
        if (body.isEmpty())
            return std::nullopt;
        return decode_image_data(body, box);
    };
    QFuture<std::optional<RawIcon>> decoded = QtConcurrent::run(&decode_pool(), std::move(decode));
    std::optional<RawIcon> icon = co_await decoded;
    co_return icon;
}

QCoro::Task<std::optional<RawIcon>> load_icon(QString url) {
    std::optional<RawIcon> icon = co_await download_image(std::move(url), QSize(64, 64));
    co_return icon;
}

QCoro::Task<std::optional<RawIcon>> load_lutris_icon(QString url) {
    std::optional<RawIcon> icon = co_await load_icon(std::move(url));
    co_return icon;
}

std::optional<RawIcon> load_icon_blocking(const QString& url) {
    return QCoro::waitFor(load_icon(url));
}

}  // namespace vorel::frontend::icons
