// Component tests of the window's markup (Qt Quick Test, run with -platform offscreen).
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtQuickTest>

#include "tests/vorel-frontend/shell_fixture.h"
#include "vorel-frontend/src/window/window_image_provider.h"

namespace {

// Makes window images for the tests: fixture.icon() gives a URL that stays served for the run.
class FixtureImages : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE QString icon() {
        kept_.push_back(vorel::frontend::fixture::fixture_icon(
            vorel::frontend::fixture::FixtureIcon::App, 32, QColor(0x10, 0x80, 0x20)));
        return kept_.back().url();
    }

private:
    std::vector<vorel::frontend::WindowImage> kept_;
};

class Setup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable() {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        QQuickStyle::setStyle(QStringLiteral("Fusion"));
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        vorel::frontend::WindowImageProvider::install(*engine);
        auto* images = new FixtureImages;
        images->setParent(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("fixture"), images);
    }
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(vorel_shell, Setup)

#include "qml_test_main.moc"
