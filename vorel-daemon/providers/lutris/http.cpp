#include "vorel-daemon/providers/lutris/http.h"

#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <memory>

#include "libvorel/body_length.h"
#include "libvorel/http_status.h"
#include "vorel-daemon/support/answer_cap.h"

namespace vorel::daemon::providers::lutris {

namespace {

// The coroutine resumes inside the reply's finished signal: the reply is deleted from the event
// loop afterwards, never during that signal.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// An answer with an error status (404, 500, ...) is still an answer; only a failed exchange is
// an error.
bool is_status_error(QNetworkReply::NetworkError error) {
    const int code = static_cast<int>(error);
    return (code >= QNetworkReply::ContentAccessDenied &&
            code <= QNetworkReply::UnknownContentError) ||
           (code >= QNetworkReply::InternalServerError &&
            code <= QNetworkReply::UnknownServerError);
}

std::string seconds_text(std::chrono::milliseconds limit) {
    const auto ms = limit.count();
    if (ms % 1000 == 0)
        return std::to_string(ms / 1000) + " seconds";
    return std::to_string(ms) + " milliseconds";
}

}  // namespace

QCoro::Task<Expected<HttpAnswer, std::string>> http_get(QNetworkAccessManager& manager, QUrl url,
                                                        HttpLimits limits) {
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        co_return std::string("not a valid http or https address");

    std::unique_ptr<QNetworkReply, DeleteLater> reply(manager.get(QNetworkRequest(url)));
    enum class Limit { None, Quiet, Total };
    Limit hit = Limit::None;
    QTimer quiet;
    quiet.setSingleShot(true);
    QTimer total;
    total.setSingleShot(true);
    QNetworkReply* raw = reply.get();
    QObject::connect(&quiet, &QTimer::timeout, raw, [&hit, raw] {
        hit = Limit::Quiet;
        raw->abort();
    });
    QObject::connect(&total, &QTimer::timeout, raw, [&hit, raw] {
        hit = Limit::Total;
        raw->abort();
    });
    // Any sign of life restarts the quiet limit.
    const auto alive = [&quiet] { quiet.start(); };
    QObject::connect(raw, &QNetworkReply::metaDataChanged, &quiet, alive);
    QObject::connect(raw, &QNetworkReply::downloadProgress, &quiet, alive);
    quiet.start(limits.quiet);
    total.start(limits.total);
    const AnswerCap cap(raw);
    if (!raw->isFinished())
        co_await qCoro(raw, &QNetworkReply::finished);
    quiet.stop();
    total.stop();

    if (cap.exceeded())
        co_return cap.message();
    if (hit == Limit::Quiet)
        co_return "no data from the server for " + seconds_text(limits.quiet);
    if (hit == Limit::Total)
        co_return "no complete answer within " + seconds_text(limits.total);
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (raw->error() != QNetworkReply::NoError &&
        (!status.isValid() || !is_status_error(raw->error())))
        co_return raw->errorString().toStdString();
    HttpAnswer answer;
    answer.status = status.toInt();
    answer.reason =
        reason_phrase(answer.status, raw->attribute(QNetworkRequest::HttpReasonPhraseAttribute));
    answer.body = raw->readAll();
    if (!body_is_complete(raw->header(QNetworkRequest::ContentLengthHeader), answer.body.size()))
        co_return std::string("Connection closed before the whole body arrived");
    co_return answer;
}

}  // namespace vorel::daemon::providers::lutris
