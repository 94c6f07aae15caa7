/*
 * Decodes the light and the dark logo on pool threads and keeps each scaled image in a static
 * future. Preparing and reading share these two slots, so a logo asked for early starts its own
 * decoding.
 */
#include "root/startup/loading_logo.h"

#include "platform/ui/bundled_image.h"

#include <QFuture>
#include <QImage>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>

namespace tandrell::shell {
namespace {

constexpr int kLogoWidth = 160;

QFuture<QImage>& decoded(bool dark) {
    static QFuture<QImage> light, darkSide;  // empty until prepared
    return dark ? darkSide : light;
}

QImage decode(const QString& path) {
    const QImage image = platform::ui::readBundledImage(path, "png");
    return image.isNull() ? QImage() : image.scaledToWidth(kLogoWidth, Qt::SmoothTransformation);
}

void prepare(bool dark) {
    QFuture<QImage>& slot = decoded(dark);
    if (!slot.isValid()) {
        const QString path = dark ? QStringLiteral(":/assets/app_logo_dark.png")
                                  : QStringLiteral(":/assets/app_logo_light.png");
        slot = QtConcurrent::run(decode, path);
    }
}

}  // namespace

void prepareLoadingLogos() {
    prepare(false);
    prepare(true);
}

QPixmap loadingLogo(bool dark) {
    prepare(dark);
    // Blocks until the worker has finished. The worker yields a QImage and the pixmap is made
    // here, because QPixmap belongs to the GUI thread.
    const QImage image = decoded(dark).result();
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

}  // namespace tandrell::shell
