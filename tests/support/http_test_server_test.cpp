#include <gtest/gtest.h>

#include <QCoroNetworkReply>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include "tests/support/http_test_server.h"

using vorel::test::HttpResponse;
using vorel::test::HttpTestServer;

namespace {

struct Fetched {
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

Fetched fetch(const QString& url) {
    QNetworkAccessManager nam;
    auto task = [](QNetworkAccessManager& nam, QString url) -> QCoro::Task<Fetched> {
        QNetworkRequest request{QUrl(url)};
        std::unique_ptr<QNetworkReply> reply(co_await nam.get(request));
        co_return Fetched{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                          reply->readAll(), reply->error()};
    };
    return QCoro::waitFor(task(nam, url));
}

}  // namespace

TEST(HttpTestServer, AnswersRoutesAndRecordsRequests) {
    HttpTestServer server;
    server.route("/api/v2/appstream/org.test.App", HttpResponse{200, R"({"id":1})", {}, 0, -1, 0});
    server.route("/broken", HttpResponse{500, "boom", {}, 0, -1, 0});

    Fetched ok = fetch(server.url("/api/v2/appstream/org.test.App?x=1"));
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, R"({"id":1})");

    Fetched broken = fetch(server.url("/broken"));
    EXPECT_EQ(broken.status, 500);

    Fetched missing = fetch(server.url("/nothing"));
    EXPECT_EQ(missing.status, 404);

    ASSERT_EQ(server.requests().size(), 3);
    EXPECT_EQ(server.requests()[0].target, "/api/v2/appstream/org.test.App?x=1");
    EXPECT_EQ(server.count("/api/v2/appstream/org.test.App"), 1);
}

// Read on the wire, not through Qt's client: when the close arrives before the last read, that
// client takes it for the end of a body of unknown length and reports no error, so whether it
// notices the cut depends on timing. Downloads compare the length themselves.
TEST(HttpTestServer, CutBodyAnnouncesTheFullLengthThenCloses) {
    HttpTestServer server;
    server.route("/cut", HttpResponse{200, QByteArray(4096, 'x'), {}, 0, 100, 0});
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(socket.waitForConnected(30000));
    socket.write("GET /cut HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray received;
    QDeadlineTimer deadline(30000);
    while (socket.state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired()) {
        socket.waitForReadyRead(100);
        received += socket.readAll();
    }
    received += socket.readAll();
    ASSERT_EQ(socket.state(), QAbstractSocket::UnconnectedState) << "the server never closed";
    const qsizetype end = received.indexOf("\r\n\r\n");
    ASSERT_GE(end, 0) << received.toStdString();
    EXPECT_TRUE(received.left(end).split('\n').contains("Content-Length: 4096\r"))
        << received.left(end).toStdString();
    EXPECT_EQ(received.mid(end + 4), QByteArray(100, 'x'));
}

TEST(HttpTestServer, ServesADirectoryThrottledAndRefusesEscapes) {
    QTemporaryDir dir;
    QFile file(dir.filePath("sub/data.bin"));
    QDir().mkpath(dir.filePath("sub"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(3000, 'a'));
    file.close();

    HttpTestServer server;
    server.serve_directory("/repo", dir.path(), 20000);
    Fetched got = fetch(server.url("/repo/sub/data.bin"));
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body.size(), 3000);

    EXPECT_EQ(fetch(server.url("/repo/../etc/passwd")).status, 404);
}

namespace {

// Connects, asks for `path` and reads what arrives for `wait_ms`.
QByteArray read_raw(HttpTestServer& server, const QString& path, int wait_ms) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    if (!socket.waitForConnected(30000))
        return {};
    socket.write("GET " + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray received;
    QDeadlineTimer deadline(wait_ms);
    while (!deadline.hasExpired() && received.size() < 1024 * 1024) {
        socket.waitForReadyRead(20);
        received += socket.readAll();
    }
    return received;
}

}  // namespace

TEST(HttpTestServer, MisbehavingServersNeverFinishTheirAnswer) {
    HttpTestServer server;
    HttpResponse trickle{200, "xyz", {}, 0, -1, 0};
    trickle.trickle_ms = 20;
    server.route("/trickle", trickle);
    HttpResponse one_header;
    one_header.flood = HttpResponse::Flood::OneHeader;
    server.route("/one-header", one_header);
    HttpResponse lines;
    lines.flood = HttpResponse::Flood::HeaderLines;
    server.route("/lines", lines);

    const QByteArray trickled = read_raw(server, "/trickle", 500);
    const qsizetype end = trickled.indexOf("\r\n\r\n");
    ASSERT_GE(end, 0);
    EXPECT_TRUE(trickled.mid(end + 4).startsWith("xyzx")) << trickled.toStdString();

    const QByteArray big = read_raw(server, "/one-header", 300);
    EXPECT_TRUE(big.startsWith("HTTP/1.1 200 OK\r\nX-Big: aaaa"));
    EXPECT_FALSE(big.contains("\r\n\r\n"));
    EXPECT_GT(big.size(), 64 * 1024);

    const QByteArray many = read_raw(server, "/lines", 300);
    EXPECT_GT(many.count("\r\nX-Line: "), 1000);
    EXPECT_FALSE(many.contains("\r\n\r\n"));
}

TEST(HttpTestServer, RedirectsAndOpenConnectionsAreVisible) {
    HttpTestServer server;
    server.route("/from", HttpResponse::redirect(302, server.url("/to")));
    server.route("/to", HttpResponse{200, "here", {}, 0, -1, 0});
    const QByteArray answer = read_raw(server, "/from", 200);
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 302 Found\r\n"));
    EXPECT_TRUE(answer.contains("\r\nLocation: " + server.url("/to").toUtf8() + "\r\n"));

    HttpResponse held{200, "late", {}, 0, -1, 0};
    held.held = true;
    server.route("/held", held);
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        ASSERT_TRUE(socket.waitForConnected(30000));
        QDeadlineTimer deadline(30000);
        while (server.open_connections() != 1 && !deadline.hasExpired())
            QThread::msleep(5);
        EXPECT_EQ(server.open_connections(), 1);
    }
    QDeadlineTimer deadline(30000);
    while (server.open_connections() != 0 && !deadline.hasExpired())
        QThread::msleep(5);
    EXPECT_EQ(server.open_connections(), 0);
}
