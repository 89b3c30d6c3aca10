/*
 * These tests check WindowImage values built from raw RGBA bytes or a QImage, the registry entry
 * shared by copies of one image and released with its last copy, and WindowImageProvider serving
 * registered images by id. A provider id is the image url minus its first 14 characters, and it
 * may carry a "tint/<colour>/" prefix that recolours the image; a requested size scales it. Images
 * may be created and destroyed on worker threads.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <thread>

#include "vorel-frontend/window/window_image.h"
#include "vorel-frontend/window/window_image_provider.h"
#include "vorel-frontend/window/window_image_registry.h"

using namespace vorel::frontend;

TEST(WindowImageTest, FromRgbaCopiesPixelsInRowOrder) {
    const std::vector<std::uint8_t> pixels = {
        255, 0, 0,   255, 0, 255, 0, 128,  // row 0: opaque red, half-transparent green
        0,   0, 255, 255, 0, 0,   0, 0,    // row 1: opaque blue, transparent
        9,   9, 9,   9,   8, 8,   8, 8,    // row 2
    };
    const auto image = WindowImage::from_rgba(2, 3, pixels);
    ASSERT_FALSE(image.is_empty());
    EXPECT_EQ(image.width(), 2);
    EXPECT_EQ(image.height(), 3);
    const QImage q = image.image();
    EXPECT_EQ(q.pixelColor(0, 0), QColor(255, 0, 0, 255));
    EXPECT_EQ(q.pixelColor(1, 0), QColor(0, 255, 0, 128));
    EXPECT_EQ(q.pixelColor(0, 1), QColor(0, 0, 255, 255));
    EXPECT_EQ(q.pixelColor(1, 2), QColor(8, 8, 8, 8));

    // A 2×3 image needs 24 bytes, and 20 are too few, so the result is empty; zero or negative
    // sizes also give an empty image.
    EXPECT_TRUE(WindowImage::from_rgba(2, 3, std::span(pixels).first(20)).is_empty());
    EXPECT_TRUE(WindowImage::from_rgba(0, 3, {}).is_empty());
    EXPECT_TRUE(WindowImage::from_rgba(-2, -3, pixels).is_empty());
    EXPECT_TRUE(WindowImage(QImage()).is_empty());
    EXPECT_EQ(WindowImage().url(), "");
}

// Copies share one registry entry, and an image built separately from the same pixels gets its
// own, so three images add only two entries; all of them go when the scope ends.
TEST(WindowImageTest, CopiesShareOneUrlThatLivesAsLongAsTheLastCopy) {
    const auto before = WindowImageRegistry::size();
    QString url;
    {
        QImage q(4, 4, QImage::Format_ARGB32);
        q.fill(Qt::red);
        WindowImage a(q);
        WindowImage b = a;
        WindowImage c(q);  // same pixels, another image
        EXPECT_EQ(a, b);
        EXPECT_FALSE(a == c);
        EXPECT_EQ(a.url(), b.url());
        EXPECT_NE(a.url(), c.url());
        url = a.url();
        EXPECT_EQ(WindowImageRegistry::size(), before + 2);

        WindowImageProvider provider;
        QSize size;
        const QImage served = provider.requestImage(url.mid(14), &size, QSize());
        EXPECT_EQ(size, QSize(4, 4));
        EXPECT_EQ(served.pixelColor(1, 1), QColor(Qt::red));
    }
    EXPECT_EQ(WindowImageRegistry::size(), before);
    WindowImageProvider provider;
    QSize size(1, 1);
    EXPECT_TRUE(provider.requestImage(url.mid(14), &size, QSize()).isNull());
    // For an id that is no longer registered the provider returns a null image and resets the size
    // to 0×0.
    EXPECT_EQ(size, QSize(0, 0));
}

TEST(WindowImageTest, ImagesMayBeMadeAndDroppedOnWorkerThreads) {
    const auto before = WindowImageRegistry::size();
    std::vector<std::thread> threads;
    std::vector<WindowImage> kept(4);
    for (int t = 0; t < 4; ++t) {
        // Each thread writes only its own slot of kept, so the 799 images that are not kept are
        // dropped, and the registry is left with four entries.
        threads.emplace_back([t, &kept] {
            for (int i = 0; i < 200; ++i) {
                QImage q(2, 2, QImage::Format_ARGB32);
                q.fill(Qt::blue);
                WindowImage image(q);
                if (i == 199)
                    kept[t] = image;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(WindowImageRegistry::size(), before + 4);
}

// The tint's first byte pair sets alpha and the rest set the colour, so every visible pixel turns
// 3b82f6 while each pixel's own alpha is kept; the fully transparent pixel stays at zero alpha.
TEST(WindowImageTest, TintReplacesColoursAndKeepsTransparency) {
    QImage q(3, 1, QImage::Format_ARGB32);
    q.setPixelColor(0, 0, QColor(10, 200, 30, 255));
    q.setPixelColor(1, 0, QColor(250, 250, 250, 128));
    q.setPixelColor(2, 0, QColor(0, 0, 0, 0));
    const WindowImage image(q);
    WindowImageProvider provider;
    QSize size;
    const QImage tinted =
        provider.requestImage("tint/ff3b82f6/" + image.url().mid(14), &size, QSize())
            .convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(size, QSize(3, 1));
    EXPECT_EQ(tinted.pixelColor(0, 0), QColor(0x3b, 0x82, 0xf6, 255));
    const QColor half = tinted.pixelColor(1, 0);
    EXPECT_NEAR(half.alpha(), 128, 1);
    EXPECT_NEAR(half.blue(), 0xf6, 3);
    EXPECT_EQ(tinted.pixelColor(2, 0).alpha(), 0);

    // A colour with its own alpha multiplies the icon's alpha; #RRGGBB works too.
    const QImage faded =
        provider.requestImage("tint/803b82f6/" + image.url().mid(14), &size, QSize())
            .convertToFormat(QImage::Format_ARGB32);
    // A tint alpha of 0x80 multiplies the opaque pixel's 255 down to about 128.
    EXPECT_NEAR(faded.pixelColor(0, 0).alpha(), 128, 1);
    const QImage plain = provider.requestImage("tint/22c55e/" + image.url().mid(14), &size, QSize())
                             .convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(plain.pixelColor(0, 0), QColor(0x22, 0xc5, 0x5e));

    // Requested sizes scale the image, keeping its aspect.
    const QImage scaled = provider.requestImage(image.url().mid(14), &size, QSize(6, 6));
    // A 3×1 image fitted into 6×6 while keeping its aspect becomes 6×2.
    EXPECT_EQ(scaled.size(), QSize(6, 2));
}

TEST(WindowImageTest, ProviderServesOnlyItsOwnImages) {
    WindowImageProvider provider;
    QSize size;
    // Unregistered numbers, malformed colours, empty parts and paths outside the embedded
    // resources must all give a null image.
    for (const char* id : {"", "abc", "999999999", "tint/zz/1", "tint/ff0000", "tint/ff0000/",
                           "tint/ff0000/qrc/no/such/file.svg", "tint/ff0000/file:///etc/passwd",
                           "/etc/passwd", "tint//1"}) {
        EXPECT_TRUE(provider.requestImage(QString::fromLatin1(id), &size, QSize(16, 16)).isNull())
            << id;
    }
    // Embedded images are served tinted at the requested size.
    const QImage logo =
        provider.requestImage("tint/ff0000/qrc/qt/qml/Vorel/images/logo.svg", &size, QSize(16, 16));
    // An embedded resource path after the tint prefix is served at the requested 16×16.
    EXPECT_EQ(logo.size(), QSize(16, 16));
}
