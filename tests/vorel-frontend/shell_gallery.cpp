// Renders the window with fixture data to PNG files for a reviewer to look at:
//   vorel_shell_gallery <output-folder> light|dark
// One variant per process: the controls take the application palette once, when their style is
// first loaded, as they do on a desktop.
// With --interactive it shows the window instead and writes every callback it receives into the
// status text ("search_requested(vlc) on search"), for tests that drive it from outside.
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <cstdio>
#include <cstring>

#include "tests/vorel-frontend/quick_items.h"
#include "tests/vorel-frontend/shell_fixture.h"
#include "vorel-frontend/window/app_window.h"

using namespace vorel::frontend;

namespace {

void settle(QQuickWindow* window) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 300 || (!window->isExposed() && timer.elapsed() < 5000)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

using vorel::test::find_in;

void report_callbacks(AppWindow& window) {
    auto report = [&window](const QString& what) {
        window.set_status_text(what + QStringLiteral(" on ") + window.get_current_page());
    };
    auto with_arg = [report](const char* name) {
        return [report, name](QString arg) {
            report(QString::fromLatin1(name) + QLatin1Char('(') + arg + QLatin1Char(')'));
        };
    };
    auto plain = [report](const char* name) {
        return [report, name] { report(QString::fromLatin1(name)); };
    };
    window.on_home_clicked(plain("home_clicked"));
    window.on_refresh_requested(plain("refresh_requested"));
    window.on_refresh_updates_requested(plain("refresh_updates_requested"));
    window.on_back_to_home(plain("back_to_home"));
    window.on_search_requested(with_arg("search_requested"));
    window.on_detail_requested(with_arg("detail_requested"));
    window.on_install_requested(with_arg("install_requested"));
    window.on_remove_requested(with_arg("remove_requested"));
    window.on_category_selected(with_arg("category_selected"));
}

// What the command line of a package file or a reference and the settings file would give.
void fill_install_pages(AppWindow& window) {
    window.set_install_file_name(QStringLiteral("vlc_3.0.20-1_amd64.deb"));
    window.set_install_file_alternative_name(QStringLiteral("VLC"));
    window.set_install_file_has_alternative(true);
    window.set_install_file_alternative_searched(true);
    window.set_install_flatpakref_title(QStringLiteral("Test Editor"));
    window.set_install_flatpakref_name(QStringLiteral("org.test.Editor"));
    window.set_install_flatpakref_url(QStringLiteral("https://dl.example.org/repo/"));
    window.set_preferred_provider(QStringLiteral("Native"));
    window.set_ignore_native_preference(true);
}

// The downloads page with a row in every state and two updates.
void fill_downloads(AppWindow& window) {
    const WindowImage blue =
        fixture::fixture_icon(fixture::FixtureIcon::App, 64, QColor(0x3b, 0x82, 0xf6));
    const WindowImage green =
        fixture::fixture_icon(fixture::FixtureIcon::App, 64, QColor(0x22, 0xc5, 0x5e));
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
    window.set_active_transactions(std::vector<TransactionItem>{
        item({}, blue, QStringLiteral("9f1c2f7e-0000-4000-8000-000000000001"),
             QStringLiteral("Text Editor"), 0.42F, QStringLiteral("running"),
             QStringLiteral("install"), QStringLiteral("1"))});
    window.set_pending_transactions(std::vector<TransactionItem>{
        item({}, WindowImage(), {}, QStringLiteral("Image Viewer"), 0.0F, QStringLiteral("pending"),
             QStringLiteral("remove"), QStringLiteral("2"))});
    window.set_completed_transactions(std::vector<TransactionItem>{
        item({}, green, QStringLiteral("9f1c2f7e-0000-4000-8000-000000000003"),
             QStringLiteral("Music Player"), 1.0F, QStringLiteral("completed"),
             QStringLiteral("update"), QStringLiteral("3")),
        item(QStringLiteral("Cancelled"), WindowImage(),
             QStringLiteral("9f1c2f7e-0000-4000-8000-000000000004"), QStringLiteral("Large App"),
             0.84F, QStringLiteral("failed"), QStringLiteral("install"), QStringLiteral("4"))});
    window.set_available_updates(std::vector<PackageItem>{
        {QStringLiteral("Play music"), green, QStringLiteral("org.example.Music"), true,
         QStringLiteral("Music Player"), QStringLiteral("3.1")},
        {QString(), WindowImage(), QStringLiteral("org.example.NoName"), true, QString(),
         QStringLiteral("2.0")},
    });
    window.set_update_count(2);
}

int render(const QString& folder, const QString& variant) {
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "Cannot create %s\n", qPrintable(folder));
        return 1;
    }
    // "detail-lightbox" is the detail page with its second screenshot open in the lightbox.
    const char* pages[] = {"home",     "search", "install-file",    "install-flatpakref",
                           "settings", "detail", "detail-lightbox", "downloads"};
    {
        for (const char* page : pages) {
            auto created = AppWindow::create();
            if (!created) {
                std::fprintf(stderr, "%s\n", qPrintable(created.error().message));
                return 1;
            }
            auto& window = *created.value();
            fixture::fill_with_fixture(window);
            fill_install_pages(window);
            fixture::fill_detail_fixture(window);
            if (std::strcmp(page, "downloads") == 0)
                fill_downloads(window);
            const bool lightbox = std::strcmp(page, "detail-lightbox") == 0;
            window.set_current_page(lightbox ? QStringLiteral("detail")
                                             : QString::fromLatin1(page));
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
            settle(quick);
            const QString file = QDir(folder).filePath(
                QStringLiteral("shell-%1-%2.png").arg(QLatin1String(page), variant));
            if (!quick->grabWindow().save(file)) {
                std::fprintf(stderr, "Cannot write %s\n", qPrintable(file));
                return 1;
            }
            std::printf("%s\n", qPrintable(file));
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool interactive = argc > 1 && QByteArray(argv[1]) == "--interactive";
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
        report_callbacks(window);
        return window.run() ? 0 : 1;
    }
    const QString variant = argc > 2 ? QString::fromLatin1(argv[2]) : QString();
    if (argc < 3 || (variant != QStringLiteral("light") && variant != QStringLiteral("dark"))) {
        std::fprintf(stderr,
                     "usage: vorel_shell_gallery <output-folder> light|dark\n"
                     "       vorel_shell_gallery --interactive\n");
        return 2;
    }
    QGuiApplication::setPalette(variant == QStringLiteral("dark") ? fixture::dark_palette()
                                                                  : fixture::light_palette());
    return render(QString::fromLocal8Bit(argv[1]), variant);
}
