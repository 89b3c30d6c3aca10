#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// One HTTP GET whose whole body is read into memory, for every download of both programs: a
// stall limit, an overall limit, a size limit, a cancel from outside and a rule on the addresses
// that may be asked for, checked again on every redirect. Each caller turns the outcome into its
// own error text. Underneath is libcurl on the calling thread's event loop (libvorel/curl_loop.h):
// a fetch costs no thread or client of its own, so it may be called hundreds of times, and one
// slow server never holds up requests to others or to itself.
namespace vorel::http {

// The most of one answer from a web service (a game record, the curated list, a game page, a
// GitHub search or release list) that is held in memory. Real ones are a few hundred kilobytes.
inline constexpr qint64 kMaxAnswerBytes = 4 * 1024 * 1024;

// The most of one answer's status line and header lines: real ones are a few kilobytes; a server
// whose header never ends is given up here instead of filling memory.
inline constexpr qint64 kMaxHeaderBytes = 64 * 1024;

// Redirects followed for one fetch before it is given up.
inline constexpr int kMaxRedirects = 10;

// "the answer is larger than 4 MiB": the text of an answer cut at `limit` bytes.
std::string answer_too_large(qint64 limit);

// A limit as users read it: "30 s", or "300 ms" for one below a whole second.
std::string limit_text(std::chrono::milliseconds limit);

// The overall limit every fetch has unless its caller sets another: the setting
// VOREL_HTTP_TIMEOUT (seconds, fractions allowed), else 120 s.
std::chrono::milliseconds default_total_limit();

enum class AddressPolicy {
    Web,               // http or https, to any host
    SecureOrLoopback,  // https, or plain http to a loopback host (a test server on this machine)
};

// Whether `url` may be fetched under `policy`. Web asks only for a valid http or https address
// (a hostless one then fails in the network library); SecureOrLoopback also wants a host.
bool is_permitted(const QUrl& url, AddressPolicy policy);

// Lets something outside stop a fetch: called once with the function that aborts it. The fetch
// keeps what it returns until it ends; releasing that must make sure the abort is never called
// later.
using CancelHook = std::function<std::shared_ptr<void>(std::function<void()> abort)>;

struct FetchOptions {
    AddressPolicy policy = AddressPolicy::Web;
    // Given up when nothing arrives for this long (connecting and waiting included).
    std::optional<std::chrono::milliseconds> stall;
    // Given up when the whole exchange takes longer. Every fetch has one unless a caller clears
    // it for a transfer bounded otherwise (a large download by `min_rate` and `max_bytes`).
    std::optional<std::chrono::milliseconds> total = default_total_limit();
    // Given up when less than `bytes_per_second` on average arrive in any `window` (counted
    // from the start): a line too slow to ever finish, for downloads too large for a fixed
    // overall limit.
    struct MinRate {
        qint64 bytes_per_second = 0;
        std::chrono::milliseconds window{0};
    };
    std::optional<MinRate> min_rate;
    // Given up once the body is announced (by its Content-Length) or received beyond this.
    qint64 max_bytes = kMaxAnswerBytes;
    // Given up once one answer's status line and header lines pass this.
    qint64 max_header_bytes = kMaxHeaderBytes;
    // Redirects (301, 302, 303, 307, 308) followed, each to an address the policy permits and
    // never from https down to plain http.
    int max_redirects = kMaxRedirects;
    QList<QPair<QByteArray, QByteArray>> headers;
    CancelHook cancel;
};

struct Fetched {
    enum class Outcome {
        Finished,   // the exchange ended by itself: see error, status and complete
        Refused,    // the address is not permitted; nothing was asked
        Cancelled,  // stopped through the cancel hook
        Stalled,    // nothing arrived for the stall limit
        TimedOut,   // the total limit passed
        TooLarge,   // the body went beyond max_bytes
        TooSlow,    // less than the minimum rate arrived in a window
    };
    Outcome outcome = Outcome::Finished;
    // Transport trouble in Qt's terms (the network library's own codes are mapped), or the
    // code Qt gives an error status: callers tell the two apart with transport_failed().
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString error_text;  // what went wrong, for a log or an error message
    std::optional<int> status;
    QString reason;  // the status line's reason phrase, else the standard one of the code
    QByteArray content_type;
    QList<QNetworkReply::RawHeaderPair> headers;  // the answer's header lines, as sent
    QByteArray body;
    bool complete = false;  // the body is as long as the server announced

    // No HTTP answer came: no status line, or a connection, TLS or protocol failure. An error
    // status (404, 500, ...) still comes with a body and is an answer.
    bool transport_failed() const;
    // Finished with an HTTP answer (of any status) and its whole body.
    bool answered() const {
        return outcome == Outcome::Finished && !transport_failed() && complete;
    }
};

// The whole exchange on the calling thread's event loop. A body too large to hold is read as it
// arrives through a Transfer (libvorel/http_transfer.h) instead.
QCoro::Task<Fetched> fetch(QUrl url, FetchOptions options);

}  // namespace vorel::http
