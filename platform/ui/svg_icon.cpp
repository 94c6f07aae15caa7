#include "platform/ui/svg_icon.h"

#include <QtGui/QPainter>
#include <QtGui/QPixmapCache>
#include <QtSvg/QSvgRenderer>

namespace platform::ui {

QPixmap SvgIcon::pixmap(const QString& path, QColor color, int size, qreal devicePixelRatio) {
    // Painted lists ask for the same few icons at every frame: each look is read and drawn once. The fill
    // takes the colour at 16 bits a channel, so that is the colour's part of the key.
    const QString key = QStringLiteral("platform-svg-icon|%1|%2|%3|%4")
                            .arg(path)
                            .arg(quint64(color.rgba64()))
                            .arg(size)
                            .arg(devicePixelRatio);
    if (QPixmap cached; QPixmapCache::find(key, &cached))
        return cached;
    QSvgRenderer renderer(path);
    if (!renderer.isValid()) {
        return {};
    }
    const int pixels = static_cast<int>(size * devicePixelRatio);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
        // The shape's coverage stays, its colour becomes ours.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QIcon SvgIcon::icon(const QString& path, QColor color, int size) {
    QIcon icon;
    icon.addPixmap(pixmap(path, color, size));
    icon.addPixmap(pixmap(path, color, size, 2.0));
    return icon;
}

}  // namespace platform::ui
