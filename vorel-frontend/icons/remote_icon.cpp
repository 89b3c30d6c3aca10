#include "vorel-frontend/icons/remote_icon.h"

#include <QCoroFuture>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent>
#include <memory>

#include "libvorel/http_fetch.h"
#include "vorel-frontend/icons/download_slots.h"
#include "vorel-frontend/icons/icon_decoding.h"

namespace vorel::frontend::icons {

namespace {

// Decoding gets a pool of its own: a blocking-pool job that waits for a download must never
// wait for a free thread of its own pool.
QThreadPool& decode_pool() {
    static QThreadPool pool;
    return pool;
}

class PlaceTaken {
public:
    PlaceTaken(DownloadSlots& queue, QString server) : queue_(queue), server_(std::move(server)) {}
    PlaceTaken(const PlaceTaken&) = delete;
    PlaceTaken& operator=(const PlaceTaken&) = delete;
    ~PlaceTaken() { queue_.release(server_); }

private:
    DownloadSlots& queue_;
    QString server_;
};

}  // namespace

QCoro::Task<std::optional<RawIcon>> download_image(QString url, QSize box, DownloadLimits limits,
                                                   DownloadScope scope) {
    QUrl address(url);
    if (!address.isValid() || address.host().isEmpty())
        co_return std::nullopt;

    DownloadSlots& places = DownloadSlots::shared();
    const QString server = address.scheme().toLower() + QStringLiteral("://") +
                           address.host().toLower() + QLatin1Char(':') +
                           QString::number(address.port(-1));
    auto waiting = places.acquire(server, scope);
    if (!co_await std::move(waiting))
        co_return std::nullopt;  // the page went while the download waited for its turn

    http::Fetched fetched;
    {
        // The place is given back however the fetch ends, before the picture is decoded.
        const PlaceTaken place{places, server};
        http::FetchOptions options;
        options.stall = limits.transfer_timeout;
        options.total = limits.total;
        options.max_bytes = limits.max_body_bytes;
        options.cancel = scope.hook();
        auto fetching = http::fetch(std::move(address), std::move(options));
        fetched = co_await std::move(fetching);
    }
    QByteArray body;
    // An HTTP error status still carries a body worth decoding; a transfer that failed, was given
    // up or was cut does not.
    if (fetched.answered() && !scope.cancelled())
        body = fetched.body;

    // Always leave through the decoding pool, also without a body: the coroutine resumed inside
    // the fetch's end, where its reply must not be deleted. (Named values instead of temporaries
    // inside co_await: g++ 12 destroys some of those twice.)
    auto decode = [body, box]() -> std::optional<RawIcon> {
        if (body.isEmpty())
            return std::nullopt;
        return decode_image_data(body, box);
    };
    QFuture<std::optional<RawIcon>> decoded = QtConcurrent::run(&decode_pool(), std::move(decode));
    std::optional<RawIcon> icon = co_await decoded;
    if (scope.cancelled())
        icon.reset();
    co_return icon;
}

QCoro::Task<std::optional<RawIcon>> load_icon(QString url, DownloadScope scope) {
    auto download = download_image(std::move(url), QSize(64, 64), {}, std::move(scope));
    std::optional<RawIcon> icon = co_await std::move(download);
    co_return icon;
}

QCoro::Task<std::optional<RawIcon>> load_lutris_icon(QString url, DownloadScope scope) {
    auto download = load_icon(std::move(url), std::move(scope));
    std::optional<RawIcon> icon = co_await std::move(download);
    co_return icon;
}

std::optional<RawIcon> load_icon_blocking(const QString& url) {
    return QCoro::waitFor(load_icon(url));
}

}  // namespace vorel::frontend::icons
