// Component tests of the window's markup (Qt Quick Test, run with -platform offscreen).
#include <QAnimationDriver>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>
#include <QtQuickTest>

#include "tests/vorel-frontend/shell_fixture.h"
#include "vorel-frontend/window/record_list_model.h"
#include "vorel-frontend/window/record_roles.h"
#include "vorel-frontend/window/window_image_provider.h"

namespace {

// Test data for the markup: fixture.icon() gives an image URL that stays served for the run;
// fixture.screenshot(n) a screenshot URL likewise; fixture.usePalette("dark"/"light") switches the
// application palette; fixture.model(kind, rows) a list model like the window's ("package",
// "card", "category", "transaction"), its rows given as objects of field values (missing fields
// left empty); fixture.replace(model, kind, rows) sets its rows anew.
class FixtureImages : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE QObject* model(const QString& kind, const QVariantList& rows) {
        auto* model = new vorel::frontend::RecordListModel(fields(kind), this);
        if (kind == QStringLiteral("transaction"))
            model->set_key_field("key");
        model->replace_rows(values(kind, rows));
        return model;
    }

    // Sets the rows of a model made by model(), as the window does when its list property is set.
    Q_INVOKABLE void replace(QObject* model, const QString& kind, const QVariantList& rows) {
        if (auto* list = qobject_cast<vorel::frontend::RecordListModel*>(model))
            list->replace_rows(values(kind, rows));
    }

    Q_INVOKABLE QString icon() {
        kept_.push_back(vorel::frontend::fixture::fixture_icon(
            vorel::frontend::fixture::FixtureIcon::App, 32, QColor(0x10, 0x80, 0x20)));
        return kept_.back().url();
    }

    // A screenshot as the controller delivers them; a number per picture.
    Q_INVOKABLE QString screenshot(int number, int width = 624, int height = 351) {
        kept_.push_back(vorel::frontend::fixture::fixture_screenshot(number, width, height));
        return kept_.back().url();
    }

    // Switches the application palette as a desktop style change does: "light" or "dark" (the
    // fixture's), anything else back to the palette the run started with.
    Q_INVOKABLE void usePalette(const QString& variant) {
        if (variant == QStringLiteral("dark"))
            QGuiApplication::setPalette(vorel::frontend::fixture::dark_palette());
        else if (variant == QStringLiteral("light"))
            QGuiApplication::setPalette(vorel::frontend::fixture::light_palette());
        else
            QGuiApplication::setPalette(original_palette_);
    }

private:
    static QList<QByteArray> fields(const QString& kind) {
        using namespace vorel::frontend;
        if (kind == QStringLiteral("package"))
            return record_fields<PackageItem>();
        if (kind == QStringLiteral("card"))
            return record_fields<AppCardData>();
        if (kind == QStringLiteral("category"))
            return record_fields<CategoryItem>();
        if (kind == QStringLiteral("transaction"))
            return record_fields<TransactionItem>();
        return {};
    }

    static QList<QVariantList> values(const QString& kind, const QVariantList& rows) {
        const QList<QByteArray> names = fields(kind);
        QList<QVariantList> values;
        for (const auto& row : rows) {
            const auto map = row.toMap();
            QVariantList line;
            for (const auto& field : names) {
                const auto key = QString::fromUtf8(field);
                line.append(map.contains(key)
                                ? map.value(key)
                                : (key == QStringLiteral("installed") ? QVariant(false)
                                                                      : QVariant(QString())));
            }
            values.append(line);
        }
        return values;
    }

    std::vector<vorel::frontend::WindowImage> kept_;
    QPalette original_palette_ = QGuiApplication::palette();
};

// Animation time moves one fixed frame per tick of a frame timer, however late the tick: on a
// busy machine animations run slower instead of jumping ahead with the wall clock, so a test that
// looks at a glide part-way through still finds it part-way through. Tests wait for an animation
// to end by its state, never by a fixed time.
class FixedStepAnimationDriver : public QAnimationDriver {
public:
    explicit FixedStepAnimationDriver(QObject* parent) : QAnimationDriver(parent) {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(kFrameMs);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { advance(); });
    }

    void advance() override {
        elapsed_ += kFrameMs;
        advanceAnimation();
    }

    // Time since the driver started; the animation timer adds it to where it stood then.
    qint64 elapsed() const override { return elapsed_; }

protected:
    void start() override {
        elapsed_ = 0;
        QAnimationDriver::start();
        timer_.start();
    }

    void stop() override {
        timer_.stop();
        QAnimationDriver::stop();
    }

private:
    static constexpr int kFrameMs = 16;
    QTimer timer_;
    qint64 elapsed_ = 0;
};

class Setup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable() {
        (new FixedStepAnimationDriver(QCoreApplication::instance()))->install();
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
