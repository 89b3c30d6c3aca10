#include <gtest/gtest.h>

#include <QCoroTask>
#include <QElapsedTimer>
#include <QtConcurrent>

#include "tests/support/http_test_server.h"
#include "tests/vorel-frontend/icons/icon_fixtures.h"
#include "vorel-frontend/icons/remote_icon.h"

namespace vorel::test {
namespace {

using namespace frontend::icons;
using frontend::RawIcon;

HttpResponse answer(int status, QByteArray body) {
    HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

std::optional<RawIcon> fetch(const QString& url) {
    return QCoro::waitFor(load_icon(url));
}

TEST(RemoteIcon, DecodesByContentAndFitsInto64) {
    HttpTestServer server;
    QImage photo(512, 256, QImage::Format_RGB32);
    photo.fill(QColor(0, 0, 255));
    server.route("/wide.png", answer(200, png_bytes(512, 256)));
    server.route("/photo", answer(200, image_bytes(photo, "jpeg")));
    server.route("/photo.webp", answer(200, image_bytes(photo, "webp")));
    server.route("/missing.png", answer(404, png_bytes(16, 16)));  // the status is not examined

    const struct {
        const char* path;
        std::uint32_t width, height;
    } cases[] = {{"/wide.png", 64, 32},
                 {"/photo", 64, 32},
                 {"/photo.webp", 64, 32},
                 {"/missing.png", 64, 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto icon = fetch(server.url(QString::fromLatin1(c.path)));
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->width, c.width);
        EXPECT_EQ(icon->height, c.height);
        EXPECT_EQ(icon->rgba.size(), std::size_t{c.width} * c.height * 4);
    }
    // The Lutris icon is the same operation.
    const auto lutris = QCoro::waitFor(load_lutris_icon(server.url("/wide.png")));
    ASSERT_TRUE(lutris);
    EXPECT_EQ(lutris->width, 64u);
}

TEST(RemoteIcon, ScreenshotBoxKeepsTheAspectRatio) {
    HttpTestServer server;
    server.route("/small.png", answer(200, png_bytes(300, 200, QColor(10, 20, 30))));
    server.route("/wide.png", answer(200, png_bytes(2000, 500)));
    const auto small = QCoro::waitFor(download_image(server.url("/small.png"), QSize(624, 351)));
    ASSERT_TRUE(small);
    EXPECT_EQ(std::make_pair(small->width, small->height), std::make_pair(527u, 351u));
    EXPECT_EQ(small->rgba[0], 10);
    EXPECT_EQ(small->rgba[3], 255);
    const auto wide = QCoro::waitFor(download_image(server.url("/wide.png"), QSize(624, 351)));
    ASSERT_TRUE(wide);
    EXPECT_EQ(std::make_pair(wide->width, wide->height), std::make_pair(624u, 156u));
}

TEST(RemoteIcon, FailuresGiveNoIcon) {
    HttpTestServer server;
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::green);
    server.route("/error.html", answer(500, "<html><body>Internal error</body></html>"));
    server.route("/image.bmp", answer(200, image_bytes(image, "bmp")));
    server.route("/svg", answer(200, svg_bytes("16", "16")));
    server.route("/empty", answer(200, {}));
    HttpResponse cut = answer(200, png_bytes(300, 300));
    cut.cut_after = 100;
    server.route("/cut.png", cut);

    for (const char* path :
         {"/error.html", "/image.bmp", "/svg", "/empty", "/cut.png", "/nothing"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(fetch(server.url(QString::fromLatin1(path))), std::nullopt);
    }
    EXPECT_EQ(fetch(QStringLiteral("not an address")), std::nullopt);
    EXPECT_EQ(fetch({}), std::nullopt);
}

TEST(RemoteIcon, OnlyWebAddressesAreFetched) {
    IconSandbox box;
    write_png(box.root / "local.png", 16, 16);
    const QString local = QString::fromStdString((box.root / "local.png").string());
    EXPECT_EQ(fetch(QStringLiteral("file://") + local), std::nullopt);
    EXPECT_EQ(fetch(local), std::nullopt);
    EXPECT_EQ(fetch(QStringLiteral("data:image/png;base64,") +
                    QString::fromLatin1(png_bytes(4, 4).toBase64())),
              std::nullopt);
    EXPECT_EQ(fetch(QStringLiteral("qrc:/icon.png")), std::nullopt);
}

TEST(RemoteIcon, StalledOrOversizedDownloadsAreAbandoned) {
    HttpTestServer server;
    HttpResponse slow = answer(200, png_bytes(16, 16));
    slow.delay_ms = 5000;
    server.route("/slow.png", slow);
    server.route("/big.png",
                 answer(200, png_bytes(600, 600, Qt::transparent) + QByteArray(200000, '\0')));

    DownloadLimits limits;
    limits.transfer_timeout = std::chrono::milliseconds(300);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(QCoro::waitFor(download_image(server.url("/slow.png"), QSize(64, 64), limits)),
              std::nullopt);
    EXPECT_LT(clock.elapsed(), 4000);

    limits = {};
    limits.max_body_bytes = 100000;
    EXPECT_EQ(QCoro::waitFor(download_image(server.url("/big.png"), QSize(64, 64), limits)),
              std::nullopt);
    limits.max_body_bytes = 1000000;
    EXPECT_TRUE(QCoro::waitFor(download_image(server.url("/big.png"), QSize(64, 64), limits)));
}

TEST(RemoteIcon, HugeImagesAreRefusedBeforeDecoding) {
    // A tiny PNG header announcing 40000 x 40000 pixels: 6 GB decoded.
    HttpTestServer server;
    QByteArray png = png_bytes(1, 1);
    // IHDR width and height live at bytes 16..23; the CRC no longer matches, which must not matter
    // because the size is refused first.
    const char big[8] = {0, 0, char(0x9c), 0x40, 0, 0, char(0x9c), 0x40};
    png.replace(16, 8, QByteArray(big, 8));
    server.route("/bomb.png", answer(200, png));
    EXPECT_EQ(fetch(server.url("/bomb.png")), std::nullopt);
}

TEST(RemoteIcon, BlockingFormRunsOnAWorkerThread) {
    HttpTestServer server;
    server.route("/icon.png", answer(200, png_bytes(32, 32)));
    QThreadPool pool;
    const QString url = server.url("/icon.png");
    auto future = QtConcurrent::run(&pool, [url] { return load_icon_blocking(url); });
    future.waitForFinished();
    const auto icon = future.result();
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, 64u);
}

}  // namespace
}  // namespace vorel::test
