#pragma once

#include <QByteArray>
#include <QUrl>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QCoroTask>

#include "libvorel/http_fetch.h"
#include "vorel-daemon/providers/cancel_handle.h"

namespace vorel::http {
class Transfer;
}

namespace vorel::daemon::providers::appimage {

// The GitHub REST API base address: the setting VOREL_GITHUB_API, else "https://api.github.com".
QUrl github_api_base();

// Whether the daemon fetches from an address at all: https, or plain http to a loopback host
// (a test server on this machine). A release file is run once installed, so it never travels
// over a connection that others could change.
bool is_permitted_address(const QUrl& url);

// One answer of an HTTP GET.
struct HttpAnswer {
    bool answered = false;  // a status line and the whole body arrived
    std::string error;      // the client's error text when not answered
    int status = 0;
    std::string reason;  // the reason phrase sent, else the standard one of the code
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;  // the answer's header lines, as sent

    bool success() const { return answered && status >= 200 && status <= 299; }
    // The status as its number and reason phrase, "404 Not Found".
    std::string status_text() const;
};

// The GitHub requests of one operation (an update, or one round of update checks): every request
// sends "User-Agent: vorel-daemon/1.0", follows redirects only to permitted addresses, gives up
// after a spell without any data moving and after the fetches' overall limit
// (http::default_total_limit), and is aborted once `cancel` is cancelled. An answer read
// whole holds at most http::kMaxAnswerBytes; a larger one is no answer. The first
// rate-limit refusal of the API (is_rate_limited) is logged once per client; later ones are not.
// Main thread only.
class GitHubClient {
public:
    static constexpr int kDefaultTransferTimeoutMs = 30000;

    explicit GitHubClient(CancelHandle cancel = {}, QUrl api_base = github_api_base(),
                          int transfer_timeout_ms = kDefaultTransferTimeoutMs);

    // An address under the API base; each path segment and query value is percent-encoded, so a
    // name from a record or a stem cannot change which resource is asked for.
    QUrl api_url(const std::vector<std::string>& segments,
                 const std::vector<std::pair<std::string, std::string>>& query = {}) const;

    // GET of an API address, body read whole.
    QCoro::Task<HttpAnswer> get(QUrl url);

    // Starts the GET of a file too large to hold, under the same rules (headers, redirects, stall
    // limit) but bounded by download_rate() and `max_bytes` instead of an overall limit; the
    // caller owns the transfer and must check is_permitted_address first.
    std::unique_ptr<http::Transfer> start_get(const QUrl& url, qint64 max_bytes);

    // The slowest a download may run before it is given up: the settings VOREL_DOWNLOAD_MIN_RATE
    // (bytes per second, default 1024) and VOREL_DOWNLOAD_RATE_WINDOW (seconds, default 60).
    static http::FetchOptions::MinRate download_rate();
    int transfer_timeout_ms() const { return transfer_timeout_ms_; }

    const CancelHandle& cancel() const { return cancel_; }

private:
    http::FetchOptions options() const;
    void note_refusal(const HttpAnswer& answer);

    CancelHandle cancel_;
    QUrl api_base_;
    int transfer_timeout_ms_;
    bool rate_limit_logged_ = false;
};

}  // namespace vorel::daemon::providers::appimage
