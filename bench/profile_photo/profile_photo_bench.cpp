// The profile photo's encoding: "Encode" is the whole step of the crop screen (RGBA bytes laid over white,
// JPEG at quality 92, an owned copy); "JpegWriterOnly" writes the same picture, already RGB, so the
// difference is the cost of the blend. Sizes: a 1,024 x 1,024 crop and a 4,000 x 3,000 one.

#include <benchmark/benchmark.h>

#include <QtCore/QBuffer>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "accounts/profile_photo_encoding.h"

namespace {

QImage picture(int width, int height) {
    QImage image(width, height, QImage::Format_RGBA8888);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor(30, 96, 225, 255));
    gradient.setColorAt(1, QColor(240, 180, 20, 90));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    return image;
}

void Encode(benchmark::State& state) {
    const QImage image = picture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const QByteArray rgba(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
    for (auto _ : state) {
        auto jpeg = tandrell::accounts::encodeProfileJpeg(rgba, image.width(), image.height());
        benchmark::DoNotOptimize(jpeg);
    }
}

void JpegWriterOnly(benchmark::State& state) {
    const QImage image = picture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)))
                             .convertToFormat(QImage::Format_RGB888);
    for (auto _ : state) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", tandrell::accounts::kProfileJpegQuality);
        benchmark::DoNotOptimize(bytes);
    }
}

BENCHMARK(Encode)->Args({1024, 1024})->Args({4000, 3000})->Unit(benchmark::kMillisecond);
BENCHMARK(JpegWriterOnly)->Args({1024, 1024})->Args({4000, 3000})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
