// The detail page as the user meets it, in the real window (offscreen) with the controller's real
// start-up, a scripted daemon on a private bus and five screenshots from a loopback HTTP server:
//   BM_CardClickToDetailWithScreenshots  a click on a home card until the page is drawn with
//                                        its five screenshots in the carousel
//   BM_DetailVisitsMemory                100 visits to detail pages with 50 lightbox openings;
//                                        reports the resident memory and the number of images
//                                        the window holds before and after (both must stay flat)
//   BM_ThinScreenshotsMemory             a page whose five screenshots are 624 x 1 pictures;
//                                        reports the resident memory it adds once its carousel
//                                        is drawn (no more than five ordinary screenshots)
//   BM_SlowScreenshotVisitsDescriptors   100 visits to a page whose five screenshots trickle a
//                                        byte a second for ever; reports the open descriptors,
//                                        threads and connections before and after (flat)
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "libvorel/types.h"
#include "tests/support/http_test_server.h"
#include "tests/support/private_bus.h"
#include "tests/support/temp_env.h"
#include "tests/vorel-frontend/quick_items.h"
#include "tests/vorel-frontend/scripted_daemon.h"
#include "tests/vorel-frontend/wait.h"
#include "vorel-frontend/app/startup.h"
#include "vorel-frontend/bus/daemon_calls.h"
#include "vorel-frontend/pages/detail/detail_page.h"
#include "vorel-frontend/pages/home/home_page.h"
#include "vorel-frontend/window/app_window.h"
#include "vorel-frontend/window/window_image_registry.h"

namespace frontend = vorel::frontend;
using vorel::test::wait_until;

namespace {

constexpr int kScreenshots = 5;
constexpr int kApps = 4;

QByteArray screenshot_png(int n) {
    QImage image(1248, 702, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((n * 67) % 360, 160, 200));
    QPainter p(&image);
    p.fillRect(QRect(100, 100, 500, 400), Qt::white);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray png_of(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 160));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

const QString kThinApp = QStringLiteral("org.example.BenchThin");
const QString kSlowApp = QStringLiteral("org.example.BenchSlow");

QString app_id(int i) {
    return QStringLiteral("org.example.Bench%1").arg(i);
}

using vorel::test::find_in;

long open_descriptors() {
    return static_cast<long>(QDir(QStringLiteral("/proc/self/fd"))
                                 .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)
                                 .size());
}

long threads() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toLong();
    return 0;
}

long resident_kib() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * 4 : 0;
}

// Everything the window needs, built once for the whole run.
class DetailWorld {
public:
    DetailWorld() {
        for (int n = 1; n <= kScreenshots; ++n) {
            vorel::test::HttpResponse response;
            response.body = screenshot_png(n);
            server.route(QStringLiteral("/shots/%1.png").arg(n), response);
        }
        for (int i = 0; i < kApps; ++i) {
            vorel::Package p;
            p.id = app_id(i).toStdString();
            p.name = "Bench App " + std::to_string(i);
            p.version = "1.0";
            p.description = "An application of the benchmark";
            p.provider = vorel::Provider::Flatpak;
            p.remote = "elsewhere";  // no verification request
            for (int n = 1; n <= kScreenshots; ++n)
                p.screenshots.push_back(
                    server.url(QStringLiteral("/shots/%1.png").arg(n)).toStdString());
            daemon.search_replies.insert(
                app_id(i), QString::fromStdString(vorel::to_json(std::vector<vorel::Package>{p})));
        }
        // A page of five 624 x 1 strips, and one whose five screenshots trickle for ever.
        vorel::test::HttpResponse strip;
        strip.body = png_of(624, 1);
        server.route(QStringLiteral("/thin.png"), strip);
        vorel::test::HttpResponse trickle;
        trickle.body = screenshot_png(1);
        trickle.trickle_ms = 1000;
        trickle.without_length = true;
        server.route(QStringLiteral("/slow.png"), trickle);
        for (const auto& [id, path] : {std::pair(kThinApp, QStringLiteral("/thin.png")),
                                       std::pair(kSlowApp, QStringLiteral("/slow.png"))}) {
            vorel::Package p;
            p.id = id.toStdString();
            p.name = "Bench " + id.toStdString();
            p.version = "1.0";
            p.provider = vorel::Provider::Flatpak;
            p.remote = "elsewhere";
            for (int n = 1; n <= kScreenshots; ++n)
                p.screenshots.push_back(
                    server.url(path + QStringLiteral("?%1").arg(n)).toStdString());
            daemon.search_replies.insert(
                id, QString::fromStdString(vorel::to_json(std::vector<vorel::Package>{p})));
        }
        auto created = frontend::AppWindow::create();
        window = std::move(created).value();
        state = frontend::set_up_window(
            *window, frontend::daemon_calls::connect_blocking(std::chrono::milliseconds(2000)), {});
        window->quick_window()->resize(1000, 700);
        window->quick_window()->show();
        vorel::test::spin_for(300);
    }

    QQuickItem* item(const char* name) const {
        return find_in(window->quick_window()->contentItem(), QString::fromLatin1(name));
    }

    // Home with one card per app, as the home loader would show them.
    void show_home() {
        // The home loader of start-up may still be filling the page: let it end first.
        wait_until([&] { return !window->page<frontend::HomePage>().loading.value(); });
        std::vector<frontend::AppCardData> cards;
        for (int i = 0; i < kApps; ++i) {
            frontend::AppCardData card;
            card.id = app_id(i);
            card.name = QStringLiteral("Bench App %1").arg(i);
            card.summary = QStringLiteral("An application of the benchmark");
            cards.push_back(card);
        }
        window->page<frontend::HomePage>().loading = false;
        window->page<frontend::HomePage>().popular_apps.set(cards);
        window->state().current_page = frontend::PageId::Home;
        wait_until([&] { return item("homeScreen") != nullptr; });
        // The program's event loop deletes what a page left behind when control returns to it;
        // the waits here only process events, so the deletions are run as that loop would.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The number of slides of the carousel that show their picture.
    int drawn_slides() const {
        QQuickItem* carousel = item("carouselSlot");
        if (carousel == nullptr)
            return 0;
        int drawn = 0;
        for (int n = 0; n < kScreenshots; ++n) {
            QQuickItem* picture = find_in(carousel, QStringLiteral("slide%1").arg(n));
            picture = picture ? find_in(picture, QStringLiteral("picture")) : nullptr;
            drawn += picture && picture->property("ready").toBool();
        }
        return drawn;
    }

    // Clicks the card of app i on the home page and waits until the page has been drawn with
    // every screenshot in the carousel.
    bool click_card_and_wait(int i) {
        QQuickItem* popular = item("homeScreen");
        QQuickItem* card = nullptr;
        if (popular != nullptr) {
            wait_until([&] {
                card = find_in(popular, QStringLiteral("popular%1").arg(i));
                return card != nullptr && card->isVisible() && card->width() > 0;
            });
        }
        if (card == nullptr)
            return false;
        const QPointF centre = card->mapToScene(QPointF(card->width() / 2, card->height() / 2));
        QTest::mouseClick(window->quick_window(), Qt::LeftButton, {}, centre.toPoint());
        if (!wait_until([&] { return drawn_slides() == kScreenshots; }))
            return false;
        // And one frame drawn with them.
        bool swapped = false;
        auto connection = QObject::connect(window->quick_window(), &QQuickWindow::frameSwapped,
                                           [&] { swapped = true; });
        window->quick_window()->update();
        const bool drawn = wait_until([&] { return swapped; });
        QObject::disconnect(connection);
        return drawn;
    }

    // Opens the page of `id` as a click does and waits until it shows.
    bool open_detail(const QString& id) {
        emit window->state().detailRequested(id);
        return wait_until([&] {
            return window->state().current_page.value() == frontend::PageId::Detail &&
                   !window->page<frontend::DetailPage>().loading.value();
        });
    }

    bool open_and_close_lightbox(int slide) {
        QQuickItem* target = item("carouselSlot");
        target = target ? find_in(target, QStringLiteral("slide%1").arg(slide)) : nullptr;
        if (target == nullptr)
            return false;
        const QPointF centre =
            target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window->quick_window(), Qt::LeftButton, {}, centre.toPoint());
        QQuickItem* close = nullptr;
        if (!wait_until([&] { return (close = item("closeButton")) != nullptr; }))
            return false;
        // The picture is drawn before the lightbox is closed again.
        QQuickItem* picture = find_in(item("lightboxSlot"), QStringLiteral("picture"));
        if (picture == nullptr ||
            !wait_until([&] { return picture->property("status").toInt() == 1; }))
            return false;
        const QPointF spot = close->mapToScene(QPointF(20, 20));
        QTest::mouseClick(window->quick_window(), Qt::LeftButton, {}, spot.toPoint());
        return wait_until([&] { return item("closeButton") == nullptr; });
    }

    vorel::test::TempEnv env;
    vorel::test::PrivateBus bus;
    vorel::test::ScriptedDaemon daemon;
    vorel::test::HttpTestServer server;
    std::unique_ptr<frontend::AppWindow> window;
    frontend::handlers::ControllerState state;
};

// Built on first use and torn down by main while the application still exists.
std::unique_ptr<DetailWorld> the_world;

DetailWorld& world() {
    if (!the_world)
        the_world = std::make_unique<DetailWorld>();
    return *the_world;
}

void BM_CardClickToDetailWithScreenshots(benchmark::State& state) {
    DetailWorld& w = world();
    int visit = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.show_home();
        state.ResumeTiming();
        if (!w.click_card_and_wait(visit++ % kApps)) {
            state.SkipWithError("the detail page never showed its screenshots");
            return;
        }
    }
}
BENCHMARK(BM_CardClickToDetailWithScreenshots)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_DetailVisitsMemory(benchmark::State& state) {
    DetailWorld& w = world();
    // One visit first, so that what every page shares (fonts, the carousel's components, the
    // image cache) is loaded before the measurement starts.
    w.show_home();
    w.click_card_and_wait(0);
    w.open_and_close_lightbox(0);
    w.show_home();
    vorel::test::spin_for(200);
    const long before_kib = resident_kib();
    const auto images_before = frontend::WindowImageRegistry::size();
    long halfway_kib = 0;
    for (auto _ : state) {
        for (int visit = 0; visit < 100; ++visit) {
            if (visit == 50)
                halfway_kib = resident_kib();
            w.show_home();
            if (!w.click_card_and_wait(visit % kApps)) {
                state.SkipWithError("the detail page never showed its screenshots");
                return;
            }
            // The first three slides are in view in the 1000 px window.
            if (visit % 2 == 0 && !w.open_and_close_lightbox(visit % 3)) {
                state.SkipWithError("the lightbox did not open and close");
                return;
            }
        }
    }
    w.show_home();
    vorel::test::spin_for(200);
    state.counters["rss_before_kib"] = static_cast<double>(before_kib);
    const long after_kib = resident_kib();
    state.counters["rss_growth_kib"] = static_cast<double>(after_kib - before_kib);
    // The second 50 visits alone: what is left once every cache has filled.
    state.counters["rss_growth_last_50_kib"] = static_cast<double>(after_kib - halfway_kib);
    state.counters["images_before"] = static_cast<double>(images_before);
    state.counters["images_after"] = static_cast<double>(frontend::WindowImageRegistry::size());
}
BENCHMARK(BM_DetailVisitsMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ThinScreenshotsMemory(benchmark::State& state) {
    DetailWorld& w = world();
    w.show_home();
    w.click_card_and_wait(0);  // what every page shares is loaded first
    w.show_home();
    vorel::test::spin_for(200);
    const long before_kib = resident_kib();
    for (auto _ : state) {
        if (!w.open_detail(kThinApp) ||
            !wait_until([&] { return w.drawn_slides() == kScreenshots; })) {
            state.SkipWithError("the page never drew its five strips");
            return;
        }
        vorel::test::spin_for(200);
    }
    const long after_kib = resident_kib();
    long held_pixels = 0;
    if (QQuickItem* carousel = w.item("carouselSlot")) {
        for (int n = 0; n < kScreenshots; ++n) {
            QQuickItem* slide = find_in(carousel, QStringLiteral("slide%1").arg(n));
            QQuickItem* picture = slide ? find_in(slide, QStringLiteral("picture")) : nullptr;
            const QSize size = picture ? picture->property("pictureSize").toSize() : QSize();
            held_pixels += static_cast<long>(size.width()) * size.height();
        }
    }
    state.counters["rss_before_kib"] = static_cast<double>(before_kib);
    state.counters["rss_growth_kib"] = static_cast<double>(after_kib - before_kib);
    state.counters["slide_pixels"] = static_cast<double>(held_pixels);
    w.show_home();
}
BENCHMARK(BM_ThinScreenshotsMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SlowScreenshotVisitsDescriptors(benchmark::State& state) {
    DetailWorld& w = world();
    w.show_home();
    vorel::test::spin_for(200);
    const long fds_before = open_descriptors();
    const long threads_before = threads();
    long fds_most = fds_before;
    for (auto _ : state) {
        for (int visit = 0; visit < 100; ++visit) {
            if (!w.open_detail(kSlowApp)) {
                state.SkipWithError("the page of slow screenshots never showed");
                return;
            }
            fds_most = std::max(fds_most, open_descriptors());
            w.show_home();
        }
    }
    // What the last page left is let go of.
    wait_until([&] { return w.server.open_connections() == 0; }, 10000);
    state.counters["fds_before"] = static_cast<double>(fds_before);
    state.counters["fds_after"] = static_cast<double>(open_descriptors());
    state.counters["fds_most"] = static_cast<double>(fds_most);
    state.counters["threads_before"] = static_cast<double>(threads_before);
    state.counters["threads_after"] = static_cast<double>(threads());
    state.counters["connections_after"] = static_cast<double>(w.server.open_connections());
}
BENCHMARK(BM_SlowScreenshotVisitsDescriptors)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    the_world.reset();
    return 0;
}
