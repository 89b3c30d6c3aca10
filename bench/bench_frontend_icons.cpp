#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <string>

#include "vorel-frontend/icons/icon_decoding.h"
#include "vorel-frontend/icons/icon_lookup.h"
#include "vorel-frontend/icons/icon_theme_cache.h"
#include "vorel-frontend/icons/image_scaling.h"

namespace icons = vorel::frontend::icons;

namespace {

// Lookups on this machine's installed themes (hicolor, Adwaita and whatever else is there),
// through the search folders the program uses.
const icons::IconPaths& machine_paths() {
    static const icons::IconPaths paths = icons::IconPaths::from_environment();
    return paths;
}

// A list of a thousand packages none of which has an icon, starting from an empty cache: the
// first lookup reads the themes, the rest hit the cache.
void BM_ThousandMissingIconsFromCold(benchmark::State& state) {
    for (auto _ : state) {
        icons::IconThemeCache::global().clear();
        for (int i = 0; i < 1000; ++i)
            benchmark::DoNotOptimize(icons::find_system_icon(
                machine_paths(), "vorel-missing-icon-" + std::to_string(i), 48));
    }
}
BENCHMARK(BM_ThousandMissingIconsFromCold)->Unit(benchmark::kMillisecond);

// One more miss once the themes are read.
void BM_RepeatedMissingIcon(benchmark::State& state) {
    icons::find_system_icon(machine_paths(), "vorel-missing-icon", 48);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            icons::find_system_icon(machine_paths(), "vorel-missing-icon", 48));
}
BENCHMARK(BM_RepeatedMissingIcon)->Unit(benchmark::kMicrosecond);

// The last resort of every package source: four name variations, none of them installed.
void BM_MissingNameVariations(benchmark::State& state) {
    icons::find_system_icon(machine_paths(), "warm-up", 48);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            icons::load_icon_by_name_variations(machine_paths(), "org.vorel.MissingApp"));
}
BENCHMARK(BM_MissingNameVariations)->Unit(benchmark::kMicrosecond);

// A found icon: the top bar's search icon, where the machine's themes have it.
void BM_FoundIcon(benchmark::State& state) {
    const auto found = icons::find_system_icon(machine_paths(), "edit-find-symbolic", 16);
    state.counters["found"] = found ? 1 : 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            icons::find_system_icon(machine_paths(), "edit-find-symbolic", 16));
}
BENCHMARK(BM_FoundIcon)->Unit(benchmark::kMicrosecond);

// A screenshot-sized PNG with detail in it, so that the encoder cannot make it trivially small.
const std::string& big_png() {
    static QTemporaryDir dir;
    static const std::string path = [] {
        QImage image(1920, 1080, QImage::Format_ARGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 1920, 1080);
        gradient.setColorAt(0, QColor(20, 80, 200));
        gradient.setColorAt(1, QColor(240, 160, 30));
        painter.fillRect(image.rect(), gradient);
        for (int i = 0; i < 400; ++i)
            painter.fillRect((i * 97) % 1900, (i * 61) % 1060, 20, 20,
                             QColor::fromHsv((i * 37) % 360, 200, 230, 180));
        painter.end();
        const QString file = dir.filePath(QStringLiteral("big.png"));
        image.save(file, "png");
        return file.toStdString();
    }();
    return path;
}

void BM_DecodeAndFit1080pPngTo64(benchmark::State& state) {
    const std::string& path = big_png();
    for (auto _ : state)
        benchmark::DoNotOptimize(icons::load_png_icon(path, 64));
}
BENCHMARK(BM_DecodeAndFit1080pPngTo64)->Unit(benchmark::kMillisecond);

void BM_DecodeAndFit1080pPngToScreenshot(benchmark::State& state) {
    QFile file(QString::fromStdString(big_png()));
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    for (auto _ : state)
        benchmark::DoNotOptimize(icons::decode_image_data(bytes, QSize(624, 351)));
}
BENCHMARK(BM_DecodeAndFit1080pPngToScreenshot)->Unit(benchmark::kMillisecond);

// The two halves of the above: decoding alone, and the Lanczos3 resampling alone.
void BM_Decode1080pPngOnly(benchmark::State& state) {
    const QString path = QString::fromStdString(big_png());
    for (auto _ : state)
        benchmark::DoNotOptimize(QImage(path, "png"));
}
BENCHMARK(BM_Decode1080pPngOnly)->Unit(benchmark::kMillisecond);

void BM_Lanczos3Only(benchmark::State& state) {
    const QImage image(QString::fromStdString(big_png()), "png");
    const QSize target(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(icons::scale_lanczos3(image, target));
}
BENCHMARK(BM_Lanczos3Only)->Args({64, 36})->Args({624, 351})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
