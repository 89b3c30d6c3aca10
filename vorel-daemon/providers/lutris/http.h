#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <chrono>
#include <string>

#include "libvorel/result.h"

namespace vorel::daemon::providers::lutris {

// How long one request may take. A server that accepts the connection and then sends nothing
// would otherwise hold a catalogue rebuild for as long as it stalls.
struct HttpLimits {
    std::chrono::milliseconds quiet{30000};   // without any data: connecting, waiting, reading
    std::chrono::milliseconds total{120000};  // for the whole exchange
};

// A server's answer, whatever its status.
struct HttpAnswer {
    int status = 0;
    QString reason;  // the status line's reason phrase, else the standard one of the code
    QByteArray content_type;
    QByteArray body;

    // 200 to 299. Anything else (an error page, a rate limit, a redirect not followed) describes
    // the server's trouble, not the thing asked for.
    bool succeeded() const { return status >= 200 && status <= 299; }
    // "503 Service Unavailable"
    std::string status_text() const;
};

// One GET without extra headers. The error is the text of a failed exchange: no connection, TLS
// or protocol failure, a body cut short, a limit reached, a body larger than http::kMaxAnswerBytes
// (libvorel/http_fetch.h), or an address that is not http(s).
QCoro::Task<Expected<HttpAnswer, std::string>> http_get(QUrl url, HttpLimits limits);

}  // namespace vorel::daemon::providers::lutris
