#include "libvorel/http_fetch.h"

#include <QCoroSignal>
#include <QHostAddress>
#include <cmath>
#include <cstdlib>

#include "libvorel/http_transfer.h"

namespace vorel::http {

namespace {

// Qt reports HTTP error statuses as content (4xx) and server (5xx) errors; the rest of its codes
// are transport and protocol trouble.
bool is_status_error(QNetworkReply::NetworkError error) {
    const int code = static_cast<int>(error);
    return (code >= QNetworkReply::ContentAccessDenied &&
            code <= QNetworkReply::UnknownContentError) ||
           (code >= QNetworkReply::InternalServerError &&
            code <= QNetworkReply::UnknownServerError);
}

// The coroutine resumes inside the transfer's finished signal: the transfer is deleted from the
// event loop afterwards, never during that signal.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

}  // namespace

std::string answer_too_large(qint64 limit) {
    constexpr qint64 kMiB = 1024 * 1024;
    const std::string size = limit % kMiB == 0 ? std::to_string(limit / kMiB) + " MiB"
                                               : std::to_string(limit) + " bytes";
    return "the answer is larger than " + size;
}

std::string limit_text(std::chrono::milliseconds limit) {
    const auto ms = limit.count();
    if (ms % 1000 == 0)
        return std::to_string(ms / 1000) + " s";
    return std::to_string(ms) + " ms";
}

std::chrono::milliseconds default_total_limit() {
    constexpr std::chrono::milliseconds kDefault{120000};
    const char* value = std::getenv("VOREL_HTTP_TIMEOUT");
    if (!value || !*value)
        return kDefault;
    char* end = nullptr;
    const double seconds = std::strtod(value, &end);
    // A week at most: anything beyond is no limit a user meant, and keeps the count in range.
    if (end == value || *end != '\0' || !std::isfinite(seconds) || seconds <= 0 ||
        seconds > 7 * 24 * 3600)
        return kDefault;
    return std::chrono::milliseconds(static_cast<long long>(std::ceil(seconds * 1000)));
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

QCoro::Task<Fetched> fetch(QUrl url, FetchOptions options) {
    if (!is_permitted(url, options.policy)) {
        Fetched refused;
        refused.outcome = Fetched::Outcome::Refused;
        co_return refused;
    }
    const CancelHook cancel = std::move(options.cancel);
    const std::unique_ptr<Transfer, DeleteLater> transfer(
        new Transfer(std::move(url), std::move(options)));
    Transfer* raw = transfer.get();
    std::shared_ptr<void> cancel_watch;
    if (cancel)
        cancel_watch = cancel([raw] { raw->abort(Fetched::Outcome::Cancelled); });
    if (!raw->is_finished())
        co_await qCoro(raw, &Transfer::finished);
    cancel_watch.reset();
    Fetched fetched = raw->state();
    fetched.body = raw->read_all();
    co_return fetched;
}

}  // namespace vorel::http
