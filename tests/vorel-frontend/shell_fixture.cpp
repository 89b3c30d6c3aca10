#include "tests/vorel-frontend/shell_fixture.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include "vorel-frontend/pages/detail/detail_page.h"
#include "vorel-frontend/pages/downloads/downloads_page.h"
#include "vorel-frontend/pages/home/home_page.h"
#include "vorel-frontend/pages/list/list_page.h"

namespace vorel::frontend::fixture {

WindowImage fixture_icon(FixtureIcon kind, int size, QColor color) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);
    QPen pen(color, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    switch (kind) {
        case FixtureIcon::Home: {
            QPainterPath path;
            path.moveTo(4, 15);
            path.lineTo(16, 4);
            path.lineTo(28, 15);
            path.moveTo(8, 12);
            path.lineTo(8, 28);
            path.lineTo(24, 28);
            path.lineTo(24, 12);
            p.drawPath(path);
            break;
        }
        case FixtureIcon::Search:
            p.drawEllipse(QRectF(4, 4, 17, 17));
            p.drawLine(QPointF(18, 18), QPointF(28, 28));
            break;
        case FixtureIcon::Settings:
            p.drawEllipse(QRectF(10, 10, 12, 12));
            for (int i = 0; i < 8; ++i) {
                p.save();
                p.translate(16, 16);
                p.rotate(45.0 * i);
                p.drawLine(QPointF(0, 9), QPointF(0, 13));
                p.restore();
            }
            break;
        case FixtureIcon::App:
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawRoundedRect(QRectF(2, 2, 28, 28), 7, 7);
            p.setBrush(Qt::white);
            p.drawEllipse(QRectF(10, 10, 12, 12));
            break;
    }
    p.end();
    return WindowImage(image);
}

void fill_with_fixture(AppWindow& window) {
    window.state().home_icon = fixture_icon(FixtureIcon::Home);
    window.state().search_icon = fixture_icon(FixtureIcon::Search);
    window.state().settings_icon = fixture_icon(FixtureIcon::Settings);
    window.state().update_count = 3;
    window.state().status_text = QStringLiteral("Connected to Vorel daemon.");

    const WindowImage blue = fixture_icon(FixtureIcon::App, 64, QColor(0x3b, 0x82, 0xf6));
    const WindowImage orange = fixture_icon(FixtureIcon::App, 64, QColor(0xf9, 0x73, 0x16));
    const WindowImage green = fixture_icon(FixtureIcon::App, 64, QColor(0x22, 0xc5, 0x5e));

    std::vector<AppCardData> cards;
    const char* names[] = {"Text Editor", "Image Viewer", "Music Player", "Video Player",
                           "Calculator",  "Maps",         "Weather",      "Chess"};
    int i = 0;
    for (const char* name : names) {
        AppCardData card;
        card.icon = i % 3 == 0 ? blue : (i % 3 == 1 ? orange : green);
        card.id = QStringLiteral("org.example.App%1").arg(i);
        card.installed = i % 4 == 0;
        card.name = QString::fromLatin1(name);
        card.summary = QStringLiteral("A fixture application <b>not bold</b> number %1").arg(i);
        cards.push_back(card);
        ++i;
    }
    window.page<HomePage>().popular_apps.set(cards);
    window.page<HomePage>().recent_apps.set(std::vector<AppCardData>(cards.rbegin(), cards.rend()));

    window.page<HomePage>().categories.set(std::vector<CategoryItem>{
        {QColor(0x3b, 0x82, 0xf6), blue, QStringLiteral("AudioVideo"),
         QStringLiteral("Audio & Video")},
        {QColor(0xf9, 0x73, 0x16), orange, QStringLiteral("Development"),
         QStringLiteral("Developer Tools")},
        {QColor(0x22, 0xc5, 0x5e), green, QStringLiteral("Education"), QStringLiteral("Education")},
        {QColor(0xa8, 0x55, 0xf7), blue, QStringLiteral("Game"), QStringLiteral("Games")},
        {QColor(0xef, 0x44, 0x44), orange, QStringLiteral("Graphics"),
         QStringLiteral("Graphics & Photography")},
    });

    window.page<ListPage>().package_rows.set(std::vector<PackageItem>{
        {QStringLiteral("Edit plain text files"), blue, QStringLiteral("org.example.Editor"), true,
         QStringLiteral("Text Editor"), QStringLiteral("46.2")},
        {QStringLiteral("<i>Markup</i> stays plain text"), orange,
         QStringLiteral("org.example.Viewer"), false, QStringLiteral("Image Viewer"),
         QStringLiteral("1.0")},
        {QStringLiteral("A row with no name shows its id"), WindowImage(),
         QStringLiteral("appimage:tool"), false, QString(), QString()},
    });

    window.page<DownloadsPage>().active_transactions.set(std::vector<TransactionItem>{
        {QString(), blue, QStringLiteral("9f1c2f7e-0000-4000-8000-000000000001"),
         QStringLiteral("Text Editor"), 0.42F, QStringLiteral("running"), QStringLiteral("install"),
         QStringLiteral("1")},
    });
    window.page<DownloadsPage>().available_updates.set(std::vector<PackageItem>{
        {QStringLiteral("Play music"), green, QStringLiteral("org.example.Music"), true,
         QStringLiteral("Music Player"), QStringLiteral("3.1")},
    });
}

WindowImage fixture_screenshot(int number, int width, int height) {
    static const QColor colours[] = {QColor(0x3b, 0x82, 0xf6), QColor(0xf9, 0x73, 0x16),
                                     QColor(0x22, 0xc5, 0x5e), QColor(0xa8, 0x55, 0xf7),
                                     QColor(0xef, 0x44, 0x44)};
    const QColor base = colours[static_cast<unsigned>(number) % 5];
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(image.rect(), base.darker(160));
    p.fillRect(QRectF(0, 0, width, height * 0.12), base.darker(220));
    p.setBrush(base);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(width * 0.06, height * 0.2, width * 0.4, height * 0.68), 12, 12);
    p.setBrush(base.lighter(130));
    p.drawRoundedRect(QRectF(width * 0.52, height * 0.2, width * 0.42, height * 0.3), 12, 12);
    p.setPen(Qt::white);
    QFont font = p.font();
    font.setPixelSize(height / 3);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRectF(width * 0.06, height * 0.2, width * 0.4, height * 0.68), Qt::AlignCenter,
               QString::number(number));
    p.end();
    return WindowImage(image);
}

void fill_detail_fixture(AppWindow& window) {
    AppDetailData d;
    d.name = QStringLiteral("Text Editor");
    d.short_name = QStringLiteral("Editor");
    d.summary = QStringLiteral("Edit plain text files <b>quickly</b>");
    d.description = QStringLiteral(
        "Text Editor opens, edits and saves plain text files. It offers tabs, search and "
        "replace, syntax highlighting for many languages and a spell checker, and it remembers "
        "where you left off in every file.");
    d.version = QStringLiteral("46.2");
    d.license = QStringLiteral("GPL-3.0-or-later");
    d.age_rating = QStringLiteral("12+");
    d.verified = true;
    d.homepage = QStringLiteral("https://apps.example.org/editor");
    d.flatpak_id = QStringLiteral("org.example.Editor");
    d.icon = fixture_icon(FixtureIcon::App, 128, QColor(0x3b, 0x82, 0xf6));
    window.page<DetailPage>().detail = d;
    std::vector<WindowImage> shots;
    for (int i = 1; i <= 5; ++i)
        shots.push_back(fixture_screenshot(i));
    window.page<DetailPage>().set_screenshots(std::move(shots));
}

QPalette light_palette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(0xef, 0xef, 0xef));
    p.setColor(QPalette::WindowText, QColor(0x1e, 0x1e, 0x1e));
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor(0xf7, 0xf7, 0xf7));
    p.setColor(QPalette::Text, QColor(0x1e, 0x1e, 0x1e));
    p.setColor(QPalette::Button, QColor(0xef, 0xef, 0xef));
    p.setColor(QPalette::ButtonText, QColor(0x1e, 0x1e, 0x1e));
    p.setColor(QPalette::PlaceholderText, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Highlight, QColor(0x30, 0x8c, 0xc6));
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

QPalette dark_palette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2e));
    p.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
    p.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x28));
    p.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    p.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3d));
    p.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    p.setColor(QPalette::PlaceholderText, QColor(0x90, 0x90, 0x90));
    p.setColor(QPalette::Highlight, QColor(0x3d, 0xae, 0xe9));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Light, QColor(0x50, 0x50, 0x54));
    p.setColor(QPalette::Midlight, QColor(0x45, 0x45, 0x48));
    p.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x33));
    p.setColor(QPalette::Dark, QColor(0x20, 0x20, 0x22));
    p.setColor(QPalette::Shadow, Qt::black);
    return p;
}

}  // namespace vorel::frontend::fixture
