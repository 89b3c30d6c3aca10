#include "tests/support/http_test_server.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPointer>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <stdexcept>
#include <vector>

namespace vorel::test {

QByteArray RecordedRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

class HttpServerWorker : public QObject {
public:
    explicit HttpServerWorker(HttpTestServer* owner) : owner_(owner) {}

    quint16 listen() {
        server_ = new QTcpServer(this);
        if (!server_->listen(QHostAddress::LocalHost, 0))
            return 0;
        connect(server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_->nextPendingConnection())
                accept(socket);
        });
        return server_->serverPort();
    }

private:
    void accept(QTcpSocket* socket) {
        auto buffer = std::make_shared<QByteArray>();
        ++owner_->open_connections_;
        // The server's own: the worker may be half destroyed when its sockets close at the end.
        HttpTestServer* owner = owner_;
        connect(socket, &QTcpSocket::disconnected, socket, [owner, socket] {
            --owner->open_connections_;
            socket->deleteLater();
        });
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = buffer->left(end);
            buffer->clear();
            disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
            handle(socket, head);
        });
    }

    void handle(QTcpSocket* socket, const QByteArray& head) {
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        RecordedRequest request;
        request.method = first.value(0);
        request.target = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        const QString path = QUrl::fromPercentEncoding(request.target.left(
            request.target.indexOf('?') < 0 ? request.target.size() : request.target.indexOf('?')));
        owner_->record(request);

        HttpResponse response;
        if (!owner_->lookup(path, response)) {
            response.status = 404;
            response.body = "not found";
        }
        const bool head_only = request.method == "HEAD";
        if (response.held) {
            held_.push_back({path, QPointer<QTcpSocket>(socket), response, head_only});
            return;
        }
        QTimer::singleShot(response.delay_ms, socket,
                           [socket, response, head_only] { send(socket, response, head_only); });
    }

public:
    void release(const QString& path) {
        std::vector<Held> rest;
        for (Held& waiting : held_) {
            if (waiting.path != path) {
                rest.push_back(std::move(waiting));
                continue;
            }
            if (QTcpSocket* socket = waiting.socket.data()) {
                QTimer::singleShot(waiting.response.delay_ms, socket,
                                   [socket, response = waiting.response, head = waiting.head_only] {
                                       send(socket, response, head);
                                   });
            }
        }
        held_ = std::move(rest);
    }

private:
    struct Held {
        QString path;
        QPointer<QTcpSocket> socket;
        HttpResponse response;
        bool head_only;
    };

    static void send(QTcpSocket* socket, const HttpResponse& r, bool head_only) {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + " " +
                         (r.without_reason ? QByteArray() : reason(r.status)) + "\r\n";
        if (!r.without_length)
            out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
        out += "Connection: close\r\n";
        for (const auto& [k, v] : r.headers)
            out += k + ": " + v + "\r\n";
        out += "\r\n";
        if (r.flood == HttpResponse::Flood::None)
            socket->write(out);
        else
            socket->write("HTTP/1.1 " + QByteArray::number(r.status) + " " + reason(r.status) +
                          "\r\n");
        if (r.flood != HttpResponse::Flood::None) {
            flood(socket, r.flood);
            return;
        }
        if (head_only) {
            socket->disconnectFromHost();
            return;
        }
        if (r.trickle_ms > 0) {
            trickle(socket, r);
            return;
        }
        QByteArray body = r.body;
        if (r.cut_after >= 0 && r.cut_after < body.size())
            body.truncate(r.cut_after);
        if (r.stall_after >= 0 && r.stall_after < body.size()) {
            socket->write(body.left(r.stall_after));
            return;
        }
        if (r.bytes_per_second <= 0) {
            socket->write(body);
            socket->disconnectFromHost();
            return;
        }
        // Throttled: one slice every 50 ms.
        const qint64 slice = std::max<qint64>(1, r.bytes_per_second / 20);
        auto offset = std::make_shared<qint64>(0);
        auto* timer = new QTimer(socket);
        QObject::connect(timer, &QTimer::timeout, socket, [socket, body, slice, offset, timer] {
            if (socket->state() != QAbstractSocket::ConnectedState) {
                timer->stop();
                return;
            }
            socket->write(body.mid(*offset, slice));
            *offset += slice;
            if (*offset >= body.size()) {
                timer->stop();
                socket->disconnectFromHost();
            }
        });
        timer->start(50);
    }

    // Writes only while the client takes what was sent, so a client that stops reading does not
    // make this server's own buffer grow.
    static void flood(QTcpSocket* socket, HttpResponse::Flood kind) {
        if (kind == HttpResponse::Flood::OneHeader)
            socket->write("X-Big: ");
        const QByteArray chunk =
            kind == HttpResponse::Flood::OneHeader
                ? QByteArray(16 * 1024, 'a')
                : QByteArray("X-Line: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n").repeated(256);
        auto* timer = new QTimer(socket);
        QObject::connect(timer, &QTimer::timeout, socket, [socket, chunk, timer] {
            if (socket->state() != QAbstractSocket::ConnectedState) {
                timer->stop();
                return;
            }
            if (socket->bytesToWrite() < 256 * 1024)
                socket->write(chunk);
        });
        timer->start(1);
    }

    static void trickle(QTcpSocket* socket, const HttpResponse& r) {
        const QByteArray body = r.body.isEmpty() ? QByteArray(".") : r.body;
        auto offset = std::make_shared<qsizetype>(0);
        auto* timer = new QTimer(socket);
        QObject::connect(timer, &QTimer::timeout, socket, [socket, body, offset, timer] {
            if (socket->state() != QAbstractSocket::ConnectedState) {
                timer->stop();
                return;
            }
            socket->write(body.mid(*offset % body.size(), 1));
            ++*offset;
        });
        timer->start(r.trickle_ms);
    }

    static QByteArray reason(int status) {
        switch (status) {
            case 200:
                return "OK";
            case 301:
                return "Moved Permanently";
            case 302:
                return "Found";
            case 303:
                return "See Other";
            case 307:
                return "Temporary Redirect";
            case 308:
                return "Permanent Redirect";
            case 503:
                return "Service Unavailable";
            case 403:
                return "Forbidden";
            case 404:
                return "Not Found";
            case 429:
                return "Too Many Requests";
            case 500:
                return "Internal Server Error";
            default:
                return "Status";
        }
    }

    HttpTestServer* owner_;
    QTcpServer* server_ = nullptr;
    std::vector<Held> held_;
};

HttpResponse HttpResponse::redirect(int status, const QString& location) {
    HttpResponse response;
    response.status = status;
    response.body = "moved";
    response.headers.append({"Location", location.toUtf8()});
    return response;
}

int HttpTestServer::open_connections() const {
    return open_connections_.load();
}

HttpTestServer::HttpTestServer() {
    thread_.setObjectName(QStringLiteral("http-test-server"));
    thread_.start();
    worker_ = new HttpServerWorker(this);
    worker_->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    QSemaphore ready;
    QMetaObject::invokeMethod(worker_, [this, &ready] {
        port_ = worker_->listen();
        ready.release();
    });
    ready.acquire();
    if (port_ == 0)
        throw std::runtime_error("HttpTestServer: cannot listen on 127.0.0.1");
}

HttpTestServer::~HttpTestServer() {
    thread_.quit();
    thread_.wait();
}

QString HttpTestServer::base_url() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

void HttpTestServer::route(const QString& path, HttpResponse response) {
    QMutexLocker lock(&mutex_);
    routes_[path] = std::move(response);
}

void HttpTestServer::serve_directory(const QString& prefix, const QString& directory,
                                     qint64 bytes_per_second) {
    QMutexLocker lock(&mutex_);
    directories_[prefix] = Directory{directory, bytes_per_second};
}

void HttpTestServer::release(const QString& path) {
    {
        QMutexLocker lock(&mutex_);
        if (auto it = routes_.find(path); it != routes_.end())
            it->second.held = false;
    }
    QMetaObject::invokeMethod(worker_, [worker = worker_, path] { worker->release(path); });
}

bool HttpTestServer::lookup(const QString& path, HttpResponse& out) const {
    QMutexLocker lock(&mutex_);
    if (auto it = routes_.find(path); it != routes_.end()) {
        out = it->second;
        return true;
    }
    for (const auto& [prefix, dir] : directories_) {
        if (!path.startsWith(prefix + '/'))
            continue;
        const QString rel = path.mid(prefix.size() + 1);
        if (rel.split('/').contains(QStringLiteral("..")))
            return false;
        QFile file(dir.root + '/' + rel);
        if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
            return false;
        out = HttpResponse{};
        out.body = file.readAll();
        out.bytes_per_second = dir.bytes_per_second;
        return true;
    }
    return false;
}

void HttpTestServer::record(RecordedRequest request) {
    QMutexLocker lock(&mutex_);
    requests_.append(std::move(request));
}

QList<RecordedRequest> HttpTestServer::requests() const {
    QMutexLocker lock(&mutex_);
    return requests_;
}

int HttpTestServer::count(const QString& path) const {
    int n = 0;
    for (const auto& r : requests()) {
        const qsizetype q = r.target.indexOf('?');
        if (QUrl::fromPercentEncoding(q < 0 ? r.target : r.target.left(q)) == path)
            ++n;
    }
    return n;
}

}  // namespace vorel::test
