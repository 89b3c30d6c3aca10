#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QThread>
#include <atomic>
#include <map>
#include <memory>

namespace vorel::test {

// What the server answers on one route.
struct HttpResponse {
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;  // extra headers
    int delay_ms = 0;                              // wait before answering at all
    qint64 cut_after = -1;        // announce the full length but close after this many body bytes
    qint64 bytes_per_second = 0;  // throttle the body (0 = as fast as possible)
    qint64 stall_after = -1;      // announce the full length, send this many body bytes, then
                                  // keep the connection open and send nothing more
    bool without_reason = false;  // "HTTP/1.1 404 \r\n": no reason phrase, as over HTTP/2
    bool without_length = false;  // no Content-Length: the body ends with the connection
    bool held = false;            // answer only once release() is called for the path
    // Misbehaving servers as met on a bad network. A trickle sends the status line and headers,
    // then one body byte every `trickle_ms` for ever (the body's bytes over and over, "." when
    // empty), as a congested mirror or a captive portal does.
    int trickle_ms = 0;
    enum class Flood {
        None,
        OneHeader,    // "HTTP/1.1 200 OK", then "X-Big: aaaa..." without end
        HeaderLines,  // "HTTP/1.1 200 OK", then header lines without end
    };
    Flood flood = Flood::None;

    // A redirect to `location` (301, 302, 303, 307 or 308).
    static HttpResponse redirect(int status, const QString& location);
};

struct RecordedRequest {
    QByteArray method;
    QByteArray target;  // path with query, as sent
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray header(const QByteArray& name) const;
};

class HttpServerWorker;

// A scripted HTTP/1.1 server on 127.0.0.1 for outside services in tests. It runs on a thread of its
// own, so it keeps answering while the test blocks (a child process downloading from it, say).
// Routes match the path without the query; unknown paths answer 404.
class HttpTestServer {
public:
    HttpTestServer();
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    quint16 port() const { return port_; }
    QString base_url() const;  // "http://127.0.0.1:<port>"
    QString url(const QString& path) const { return base_url() + path; }

    void route(const QString& path, HttpResponse response);
    // Serves the files below `directory` under the path prefix `prefix` ("/repo", say).
    void serve_directory(const QString& prefix, const QString& directory,
                         qint64 bytes_per_second = 0);

    // Answers the requests a held route keeps waiting, and every later one at once.
    void release(const QString& path);

    QList<RecordedRequest> requests() const;
    int count(const QString& path) const;  // requests whose path (without query) equals `path`
    // Connections a client holds open at this moment: a fetch that ended has released its own.
    int open_connections() const;

private:
    friend class HttpServerWorker;
    struct Directory {
        QString root;
        qint64 bytes_per_second;
    };
    bool lookup(const QString& path, HttpResponse& out) const;
    void record(RecordedRequest request);

    mutable QMutex mutex_;
    std::map<QString, HttpResponse> routes_;
    std::map<QString, Directory> directories_;
    QList<RecordedRequest> requests_;
    std::atomic<int> open_connections_{0};
    QThread thread_;
    HttpServerWorker* worker_ = nullptr;  // owned by thread_ (deleteLater on finish)
    quint16 port_ = 0;
};

}  // namespace vorel::test
