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

class QNetworkAccessManager;

// One HTTP GET whose whole body is read into memory, for every download of both programs: a
// stall limit, an overall limit, a size limit, a cancel from outside and a rule on the addresses
// that may be asked for. Each caller turns the outcome into its own error text.
namespace vorel::http {

// The most of one answer from a web service (a game record, the curated list, a game page, a
// GitHub search or release list) that is held in memory. Real ones are a few hundred kilobytes.
inline constexpr qint64 kMaxAnswerBytes = 4 * 1024 * 1024;

// "the answer is larger than 4 MiB": the text of an answer cut at `limit` bytes.
std::string answer_too_large(qint64 limit);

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
    // Given up when the whole exchange takes longer.
    std::optional<std::chrono::milliseconds> total;
    // Given up once the body is announced (by its Content-Length) or received beyond this.
    qint64 max_bytes = kMaxAnswerBytes;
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
    };
    Outcome outcome = Outcome::Finished;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString error_text;  // the network library's own text of `error`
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

// Starts a GET with the options' headers; under SecureOrLoopback a redirect is followed only to
// an address that could have been asked for directly, and the stall limit is the network
// library's transfer timeout. The other limits and the cancel are the caller's, who owns the
// reply and checks the address first. For a body too large to hold, read as it arrives.
QNetworkReply* start_get(QNetworkAccessManager& manager, const QUrl& url,
                         const FetchOptions& options);

// The whole exchange on the calling thread's event loop.
QCoro::Task<Fetched> fetch(QNetworkAccessManager& manager, QUrl url, FetchOptions options);
// The same with a network client of its own, for one-off downloads.
QCoro::Task<Fetched> fetch(QUrl url, FetchOptions options);

}  // namespace vorel::http
