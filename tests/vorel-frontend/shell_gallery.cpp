// Renders the window with fixture data to PNG files for a reviewer to look at:
//   vorel_shell_gallery <output-folder> light|dark
// One variant per process: the controls take the application palette once, when their style is
// first loaded, as they do on a desktop. Each picture is checked for what a person would notice
// first: it shows something, a dark variant is dark and a light one light, and the lightbox page
// shows the lightbox over a dimmed page; a picture that fails is still written, and the exit
// status is 1.
// With --interactive it shows the window instead and writes every callback it receives into the
// status text ("search_requested(vlc) on search"), for tests that drive it from outside.
#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "tests/vorel-frontend/quick_items.h"
#include "tests/vorel-frontend/shell_fixture.h"
#include "vorel-frontend/pages/downloads/downloads_page.h"
#include "vorel-frontend/pages/home/home_page.h"
#include "vorel-frontend/pages/install_file/install_file_page.h"
#include "vorel-frontend/pages/install_reference/install_reference_page.h"
#include "vorel-frontend/pages/settings/settings_page.h"
#include "vorel-frontend/window/app_window.h"

using namespace vorel::frontend;

namespace {

using vorel::test::find_in;

// Whether some image at or below `item` is still loading (QQuickImageBase::Loading).
bool image_loading(QQuickItem* item) {
    // The item's own status is checked only when it is visible, but its children are always
    // visited. A hidden image that never finishes therefore does not hold up settle, while a
    // visible one anywhere in the tree makes the whole result true.
    if (item->isVisible() && item->inherits("QQuickImageBase") &&
        item->property("status").toInt() == 2)
        return true;
    const QList<QQuickItem*> children = item->childItems();
    return std::any_of(children.begin(), children.end(), image_loading);
}

// Waits until the window is on screen and every image in it has loaded (or failed).
bool settle(QQuickWindow* window) {
    // The wait is bounded at thirty seconds. If the window never becomes exposed, or an image
    // stays Loading, settle returns false; render reports that and still grabs and checks the
    // picture.
    QDeadlineTimer deadline(30000);
    while (!window->isExposed() || image_loading(window->contentItem())) {
        if (deadline.hasExpired())
            return false;
        // Events are handled in slices of at most 20 ms, so exposure, image status and the
        // deadline are all rechecked often.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // One more unbounded pass after the loop handles events queued by the last load before the
    // caller grabs the window.
    QCoreApplication::processEvents();
    return true;
}

// A luminance summary of a region, used both for the blank check (spread) and for the dark, light
// and dimmed checks (mean).
struct Light {
    double mean = 0;    // mean luminance, 0 (black) to 1 (white)
    double spread = 0;  // its standard deviation
};

// Luminance of the pixels of `area` (the whole picture when empty).
Light light_of(const QImage& picture, QRect area = {}) {
    // Converting to RGB32 lets each scan line be read as an array of QRgb, whatever format the
    // grab produced.
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    // An area reaching outside the picture is clipped to it. An area wholly outside becomes empty,
    // so the loops do not run.
    area = area.isEmpty() ? image.rect() : area.intersected(image.rect());
    double sum = 0;
    double squares = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = line[x];
            // These are the Rec. 709 luminance weights scaled to 0..1. White (255,255,255) gives
            // 1.0 and pure green (0,255,0) gives 0.7152.
            const double l = (0.2126 * qRed(p) + 0.7152 * qGreen(p) + 0.0722 * qBlue(p)) / 255.0;
            sum += l;
            squares += l * l;
        }
    }
    // n is at least 1, so an empty area gives mean 0 and spread 0 instead of a division by zero.
    const double n = std::max<double>(1, static_cast<double>(area.width()) * area.height());
    const double mean = sum / n;
    // The variance is computed as mean of squares minus square of mean, clamped at zero against
    // rounding. Example: half black and half white gives mean 0.5 and spread 0.5.
    return {mean, std::sqrt(std::max(0.0, squares / n - mean * mean))};
}

// A strip at the left edge of the detail page, above the lightbox's arrows and left of its
// picture: there the page shows through the lightbox's backdrop.
QRect backdrop_strip(QQuickWindow* window) {
    // Without the detail screen the strip is empty, and problems then reports the page beneath as
    // not dimmed.
    QQuickItem* screen = find_in(window->contentItem(), QStringLiteral("detailScreen"));
    if (!screen)
        return {};
    const QRectF page = screen->mapRectToScene(QRectF(0, 0, screen->width(), screen->height()));
    // Worked example: a 1000 x 700 page at the origin gives a strip at x 5, y 140, 35 wide and 70
    // high; toAlignedRect rounds it outward to whole pixels.
    return QRectF(page.left() + page.width() * 0.005, page.top() + page.height() * 0.2,
                  page.width() * 0.035, page.height() * 0.1)
        .toAlignedRect();
}

// What is wrong with the picture of `page`, or nothing. `detail` is the plain detail page's
// picture of the same variant, for the lightbox page.
QStringList problems(const QString& page, bool dark, QQuickWindow* window, const QImage& picture,
                     const QImage& detail) {
    QStringList found;
    const Light light = light_of(picture);
    // A spread below 0.03 means nearly uniform pixels, for example a window that painted only its
    // background.
    if (light.spread < 0.03)
        found << QStringLiteral("it is blank (luminance spread %1)").arg(light.spread);
    // The lightbox page gets the lightbox and dimming checks in place of the dark or light mean
    // check.
    if (page == QStringLiteral("detail-lightbox")) {
        QQuickItem* slot = find_in(window->contentItem(), QStringLiteral("lightboxSlot"));
        QQuickItem* shot = slot ? find_in(slot, QStringLiteral("picture")) : nullptr;
        if (!slot || !slot->isVisible() || !shot || !shot->isVisible())
            found << QStringLiteral("no lightbox is shown");
        else if (shot->property("status").toInt() != 1 ||
                 shot->property("paintedWidth").toDouble() < window->width() * 0.5)
            found << QStringLiteral("the lightbox shows no large screenshot");
        const QRect strip = backdrop_strip(window);
        const double dimmed = light_of(picture, strip).mean;
        const double plain = light_of(detail, strip).mean;
        // The strip must be at most 60% as bright as the same strip in the plain detail picture.
        // For example, plain 0.9 allows dimmed up to 0.54. A missing strip, or no detail picture
        // yet, fails as well.
        if (strip.isEmpty() || detail.isNull() || dimmed > plain * 0.6)
            found << QStringLiteral("the page beneath is not dimmed (%1 against %2)")
                         .arg(dimmed)
                         .arg(plain);
    } else if (dark && light.mean > 0.35) {
        found << QStringLiteral("it is not dark (mean luminance %1)").arg(light.mean);
    } else if (!dark && light.mean < 0.6) {
        found << QStringLiteral("it is not light (mean luminance %1)").arg(light.mean);
    }
    return found;
}

// The pages by the names the reports and the pictures use.
constexpr std::pair<const char*, PageId> kPageNames[] = {
    {"home", PageId::Home},
    {"search", PageId::Search},
    {"installed", PageId::Installed},
    {"detail", PageId::Detail},
    {"downloads", PageId::Downloads},
    {"install-file", PageId::InstallFile},
    {"install-flatpakref", PageId::InstallReference},
    {"settings", PageId::Settings},
};

// A linear search over the table; a page absent from it yields an empty name, so a report would
// end in " on ".
QString page_name(PageId page) {
    for (const auto& [name, id] : kPageNames) {
        if (id == page)
            return QString::fromLatin1(name);
    }
    return QString();
}

// Unknown names give PageId::None. Render never passes "detail-lightbox" here, because it maps
// that name to Detail itself.
PageId page_id(const char* name) {
    for (const auto& [known, id] : kPageNames) {
        if (std::strcmp(known, name) == 0)
            return id;
    }
    return PageId::None;
}

void report_callbacks(AppWindow& window) {
    // Each report overwrites the status text, so only the latest callback is visible. The page
    // name is read when the signal arrives, not when it is connected.
    auto report = [&window](const QString& what) {
        window.state().status_text =
            what + QStringLiteral(" on ") + page_name(window.state().current_page);
    };
    // with_arg makes a slot for signals with one QString argument, and plain one for signals
    // without arguments. Only the name pointer is captured, so names must be string literals.
    auto with_arg = [report](const char* name) {
        return [report, name](QString arg) {
            report(QString::fromLatin1(name) + QLatin1Char('(') + arg + QLatin1Char(')'));
        };
    };
    auto plain = [report](const char* name) {
        return [report, name] { report(QString::fromLatin1(name)); };
    };
    // The window state is both sender and context object, so each connection is dropped together
    // with that state object.
    QObject::connect(&window.state(), &WindowState::homeClicked, &window.state(),
                     plain("home_clicked"));
    QObject::connect(&window.state(), &WindowState::refreshRequested, &window.state(),
                     plain("refresh_requested"));
    QObject::connect(&window.state(), &WindowState::refreshUpdatesRequested, &window.state(),
                     plain("refresh_updates_requested"));
    QObject::connect(&window.state(), &WindowState::backToHome, &window.state(),
                     plain("back_to_home"));
    QObject::connect(&window.state(), &WindowState::searchRequested, &window.state(),
                     with_arg("search_requested"));
    QObject::connect(&window.state(), &WindowState::detailRequested, &window.state(),
                     with_arg("detail_requested"));
    QObject::connect(&window.state(), &WindowState::installRequested, &window.state(),
                     with_arg("install_requested"));
    QObject::connect(&window.state(), &WindowState::removeRequested, &window.state(),
                     with_arg("remove_requested"));
    // The category signal is emitted by the home page object rather than by the window state, so
    // it is connected there.
    QObject::connect(&window.page<HomePage>(), &HomePage::categorySelected,
                     &window.page<HomePage>(), with_arg("category_selected"));
}

// What the command line of a package file or a reference and the settings file would give.
void fill_install_pages(AppWindow& window) {
    // Render fills these pages for every picture, so each window carries the same install and
    // settings data whatever page it shows.
    window.page<InstallFilePage>().file_name = QStringLiteral("vlc_3.0.20-1_amd64.deb");
    window.page<InstallFilePage>().alternative_name = QStringLiteral("VLC");
    window.page<InstallFilePage>().has_alternative = true;
    window.page<InstallFilePage>().alternative_searched = true;
    window.page<InstallReferencePage>().title = QStringLiteral("Test Editor");
    window.page<InstallReferencePage>().name = QStringLiteral("org.test.Editor");
    window.page<InstallReferencePage>().url = QStringLiteral("https://dl.example.org/repo/");
    window.page<InstallReferencePage>().unsigned_repository = true;
    window.page<SettingsPage>().preferred_provider = QStringLiteral("Native");
    window.page<SettingsPage>().ignore_native_preference = true;
}

// The downloads page with a row in every state and two updates.
void fill_downloads(AppWindow& window) {
    // Two 64 pixel app icons in different colours. Rows that should show no icon get a default
    // WindowImage.
    const WindowImage blue =
        fixture::fixture_icon(fixture::FixtureIcon::App, 64, QColor(0x3b, 0x82, 0xf6));
    const WindowImage green =
        fixture::fixture_icon(fixture::FixtureIcon::App, 64, QColor(0x22, 0xc5, 0x5e));
    // Builds one TransactionItem from arguments given in a fixed order, moving each value into its
    // field.
    const auto item = [](QString error, WindowImage icon, QString id, QString name, float progress,
                         QString status, QString kind, QString key) {
        TransactionItem t;
        t.error = std::move(error);
        t.icon = std::move(icon);
        t.id = std::move(id);
        t.name = std::move(name);
        t.progress = progress;
        t.status = std::move(status);
        t.kind = std::move(kind);
        t.key = std::move(key);
        return t;
    };
    // Across the three lists the rows are running at 42%, pending without an id or icon, completed
    // at 100%, and failed at 84% with an error text.
    window.page<DownloadsPage>().active_transactions.set(std::vector<TransactionItem>{
        item({}, blue, QStringLiteral("9f1c2f7e-0000-4000-8000-000000000001"),
             QStringLiteral("Text Editor"), 0.42F, QStringLiteral("running"),
             QStringLiteral("install"), QStringLiteral("1"))});
    window.page<DownloadsPage>().pending_transactions.set(std::vector<TransactionItem>{
        item({}, WindowImage(), {}, QStringLiteral("Image Viewer"), 0.0F, QStringLiteral("pending"),
             QStringLiteral("remove"), QStringLiteral("2"))});
    window.page<DownloadsPage>().completed_transactions.set(std::vector<TransactionItem>{
        item({}, green, QStringLiteral("9f1c2f7e-0000-4000-8000-000000000003"),
             QStringLiteral("Music Player"), 1.0F, QStringLiteral("completed"),
             QStringLiteral("update"), QStringLiteral("3")),
        item(QStringLiteral("Cancelled"), WindowImage(),
             QStringLiteral("9f1c2f7e-0000-4000-8000-000000000004"), QStringLiteral("Large App"),
             0.84F, QStringLiteral("failed"), QStringLiteral("install"), QStringLiteral("4"))});
    // The second update leaves both texts empty and has no icon, so the page must cope with an
    // entry that carries little more than its id.
    window.page<DownloadsPage>().available_updates.set(std::vector<PackageItem>{
        {QStringLiteral("Play music"), green, QStringLiteral("org.example.Music"), true,
         QStringLiteral("Music Player"), QStringLiteral("3.1")},
        {QString(), WindowImage(), QStringLiteral("org.example.NoName"), true, QString(),
         QStringLiteral("2.0")},
    });
    // The count is set to 2 to agree with the two entries listed as available updates.
    window.state().update_count = 2;
}

// For each page, render builds a fresh window, fills it, selects the page, then resizes, shows,
// settles, grabs, saves and checks it. Failing to create a window or write a file returns 1 at
// once. A settle timeout or a failed check only sets status, so every picture still gets written.
int render(const QString& folder, const QString& variant) {
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "Cannot create %s\n", qPrintable(folder));
        return 1;
    }
    // "detail-lightbox" is the detail page with its second screenshot open in the lightbox.
    const char* pages[] = {"home",     "search", "install-file",    "install-flatpakref",
                           "settings", "detail", "detail-lightbox", "downloads"};
    // Any variant other than "dark" is treated as light; main lets only "light" or "dark" through.
    const bool dark = variant == QStringLiteral("dark");
    // Holds the plain detail picture. "detail" comes before "detail-lightbox" in the page list, so
    // it is filled when the lightbox page is checked.
    QImage detail;
    int status = 0;
    {
        for (const char* page : pages) {
            // A new window per page means each picture starts from the fixtures alone, with
            // nothing left over from the previous page.
            auto created = AppWindow::create();
            if (!created) {
                std::fprintf(stderr, "%s\n", qPrintable(created.error().message));
                return 1;
            }
            auto& window = *created.value();
            fixture::fill_with_fixture(window);
            fill_install_pages(window);
            // The detail fixture is filled for every page, but the downloads rows only for the
            // downloads picture.
            fixture::fill_detail_fixture(window);
            if (std::strcmp(page, "downloads") == 0)
                fill_downloads(window);
            const bool lightbox = std::strcmp(page, "detail-lightbox") == 0;
            // The lightbox picture uses the Detail page. If the detail screen item cannot be
            // found, nothing is opened, and problems then reports that no lightbox is shown.
            window.state().current_page = lightbox ? PageId::Detail : page_id(page);
            if (lightbox) {
                if (auto* screen = find_in(window.quick_window()->contentItem(),
                                           QStringLiteral("detailScreen"))) {
                    QMetaObject::invokeMethod(screen, "openLightbox", Q_ARG(QVariant, 1));
                }
            }
            auto* quick = window.quick_window();
            // Tall enough for every home page section.
            quick->resize(1000, std::strcmp(page, "home") == 0 ? 1240 : 700);
            quick->show();
            // A timeout is reported but does not stop the run: the picture is still grabbed, saved
            // and checked.
            if (!settle(quick)) {
                std::fprintf(stderr, "%s: the window never showed all its images\n", page);
                status = 1;
            }
            const QString file = QDir(folder).filePath(
                QStringLiteral("shell-%1-%2.png").arg(QLatin1String(page), variant));
            // grabWindow reads back what the scene graph rendered. Main selects the software
            // renderer for gallery runs.
            const QImage picture = quick->grabWindow();
            if (!picture.save(file)) {
                std::fprintf(stderr, "Cannot write %s\n", qPrintable(file));
                return 1;
            }
            std::printf("%s\n", qPrintable(file));
            // The picture is kept before its own checks run, so later lightbox checks compare
            // against this exact grab.
            if (std::strcmp(page, "detail") == 0)
                detail = picture;
            const Light light = light_of(picture);
            std::printf("  mean luminance %.3f, spread %.3f\n", light.mean, light.spread);
            // Each problem goes to stderr and sets the exit status to 1. The file has already been
            // written by this point.
            for (const QString& problem :
                 problems(QString::fromLatin1(page), dark, quick, picture, detail)) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(file), qPrintable(problem));
                status = 1;
            }
        }
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // "--interactive" is only recognised as the first argument.
    const bool interactive = argc > 1 && QByteArray(argv[1]) == "--interactive";
    // The software scene graph backend is chosen before the application and any window exist, and
    // only for gallery runs; interactive mode keeps the default graphics backend.
    if (!interactive)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    if (interactive) {
        auto created = AppWindow::create();
        if (!created) {
            std::fprintf(stderr, "%s\n", qPrintable(created.error().message));
            return 1;
        }
        auto& window = *created.value();
        fixture::fill_with_fixture(window);
        // Callbacks are connected after the fixture is filled, so filling it cannot trigger a
        // report.
        report_callbacks(window);
        return window.run() ? 0 : 1;
    }
    // Exit code 2 marks a usage error, separate from the 1 that render returns for failed pictures
    // or files.
    const QString variant = argc > 2 ? QString::fromLatin1(argv[2]) : QString();
    if (argc < 3 || (variant != QStringLiteral("light") && variant != QStringLiteral("dark"))) {
        std::fprintf(stderr,
                     "usage: vorel_shell_gallery <output-folder> light|dark\n"
                     "       vorel_shell_gallery --interactive\n");
        return 2;
    }
    // The palette has to be set here, before render creates the first window whose controls load
    // their style.
    QGuiApplication::setPalette(variant == QStringLiteral("dark") ? fixture::dark_palette()
                                                                  : fixture::light_palette());
    // The folder argument is decoded with the local 8-bit encoding, as is usual for a file path
    // given on the command line.
    return render(QString::fromLocal8Bit(argv[1]), variant);
}
