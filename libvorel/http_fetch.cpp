#include "libvorel/http_fetch.h"

#include <QCoroSignal>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTimer>

#include "libvorel/body_length.h"
#include "libvorel/http_status.h"

namespace vorel::http {

namespace {

// The coroutine resumes inside the reply's finished signal: the reply (and a client of the
// fetch's own) is deleted from the event loop afterwards, never during that signal.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// Qt reports HTTP error statuses as content (4xx) and server (5xx) errors; the rest of its codes
// are transport and protocol trouble.
bool is_status_error(QNetworkReply::NetworkError error) {
    const int code = static_cast<int>(error);
    return (code >= QNetworkReply::ContentAccessDenied &&
            code <= QNetworkReply::UnknownContentError) ||
           (code >= QNetworkReply::InternalServerError &&
            code <= QNetworkReply::UnknownServerError);
}

}  // namespace

std::string answer_too_large(qint64 limit) {
    constexpr qint64 kMiB = 1024 * 1024;
    const std::string size = limit % kMiB == 0 ? std::to_string(limit / kMiB) + " MiB"
                                               : std::to_string(limit) + " bytes";
    return "the answer is larger than " + size;
}

bool is_permitted(const QUrl& url, AddressPolicy policy) {
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (policy == AddressPolicy::Web)
        return scheme == QLatin1String("http") || scheme == QLatin1String("https");
    if (url.host().isEmpty())
        return false;
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

bool Fetched::transport_failed() const {
    return !status || (error != QNetworkReply::NoError && !is_status_error(error));
}

namespace {

QNetworkReply* start(QNetworkAccessManager& manager, const QUrl& url, const FetchOptions& options,
                     bool library_stall_limit) {
    QNetworkRequest request(url);
    if (library_stall_limit && options.stall)
        request.setTransferTimeout(static_cast<int>(options.stall->count()));
    for (const auto& [name, value] : options.headers)
        request.setRawHeader(name, value);
    const bool checked_redirects = options.policy == AddressPolicy::SecureOrLoopback;
    if (checked_redirects)
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply* reply = manager.get(request);
    if (checked_redirects) {
        const AddressPolicy policy = options.policy;
        QObject::connect(reply, &QNetworkReply::redirected, reply,
                         [reply, policy](const QUrl& target) {
                             if (is_permitted(target, policy))
                                 Q_EMIT reply->redirectAllowed();
                             else
                                 reply->abort();
                         });
    }
    return reply;
}

}  // namespace

QNetworkReply* start_get(QNetworkAccessManager& manager, const QUrl& url,
                         const FetchOptions& options) {
    return start(manager, url, options, true);
}

QCoro::Task<Fetched> fetch(QNetworkAccessManager& manager, QUrl url, FetchOptions options) {
    Fetched fetched;
    if (!is_permitted(url, options.policy)) {
        fetched.outcome = Fetched::Outcome::Refused;
        co_return fetched;
    }

    std::unique_ptr<QNetworkReply, DeleteLater> reply(start(manager, url, options, false));
    QNetworkReply* raw = reply.get();
    // The first reason to give up is the one reported.
    auto give_up = [&fetched, raw](Fetched::Outcome why) {
        if (fetched.outcome != Fetched::Outcome::Finished)
            return;
        fetched.outcome = why;
        raw->abort();
    };

    QTimer stall;
    stall.setSingleShot(true);
    QTimer total;
    total.setSingleShot(true);
    QObject::connect(&stall, &QTimer::timeout, raw,
                     [&give_up] { give_up(Fetched::Outcome::Stalled); });
    QObject::connect(&total, &QTimer::timeout, raw,
                     [&give_up] { give_up(Fetched::Outcome::TimedOut); });
    // Any sign of life restarts the stall limit.
    const auto alive = [&stall, &options] {
        if (options.stall)
            stall.start(*options.stall);
    };
    const qint64 max_bytes = options.max_bytes;
    // The announced length stops an honest server at once; what arrives stops one that announces
    // nothing or lies. The body is read as it arrives, so an endless one never fills memory.
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [&, raw] {
        alive();
        const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > max_bytes)
            give_up(Fetched::Outcome::TooLarge);
    });
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [&, raw] {
        alive();
        fetched.body += raw->readAll();
        if (fetched.body.size() > max_bytes)
            give_up(Fetched::Outcome::TooLarge);
    });
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [&alive] { alive(); });
    alive();
    if (options.total)
        total.start(*options.total);
    std::shared_ptr<void> cancel_watch;
    if (options.cancel)
        cancel_watch = options.cancel([&give_up] { give_up(Fetched::Outcome::Cancelled); });

    if (!raw->isFinished())
        co_await qCoro(raw, &QNetworkReply::finished);
    cancel_watch.reset();
    stall.stop();
    total.stop();
    QObject::disconnect(raw, nullptr, nullptr, nullptr);

    if (fetched.outcome == Fetched::Outcome::Finished) {
        fetched.body += raw->readAll();
        if (fetched.body.size() > max_bytes)
            fetched.outcome = Fetched::Outcome::TooLarge;
    }
    fetched.error = raw->error();
    fetched.error_text = raw->errorString();
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        fetched.status = status.toInt();
        fetched.reason = reason_phrase(*fetched.status,
                                       raw->attribute(QNetworkRequest::HttpReasonPhraseAttribute));
    }
    fetched.content_type = raw->rawHeader("Content-Type");
    fetched.headers = raw->rawHeaderPairs();
    fetched.complete =
        body_is_complete(raw->header(QNetworkRequest::ContentLengthHeader), fetched.body.size());
    co_return fetched;
}

QCoro::Task<Fetched> fetch(QUrl url, FetchOptions options) {
    const std::unique_ptr<QNetworkAccessManager, DeleteLater> manager(new QNetworkAccessManager);
    auto fetching = fetch(*manager, std::move(url), std::move(options));
    co_return co_await std::move(fetching);
}

}  // namespace vorel::http
