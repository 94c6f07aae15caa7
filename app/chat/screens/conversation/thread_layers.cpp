#include "chat/screens/conversation/thread_layers.h"

#include <QtGui/QPainter>

namespace tandrell::chat::screens {
namespace {

QSize pixels(QSize size, qreal dpr) {
    return (QSizeF(size) * dpr).toSize();
}

}  // namespace

bool ThreadLayers::showsChange(const ChatBackgroundGeometry& next) const {
    return !drawn_ || chatBackgroundShowsChange(*drawn_, next);
}

void ThreadLayers::paint(QPainter& painter, const QRegion& region, QSize size, qreal dpr, const QRectF& area,
                         const ChatBackgroundGeometry& geometry, const RowPainter& paintRows) {
    if (backdrop_.size() != pixels(size, dpr) || backdropArea_ != area || showsChange(geometry))
        drawBackdrop(size, dpr, area, geometry);
    // Only a frame asked for by the backdrop, covering the whole viewport, with nothing touched since the
    // last one, keeps the rows as they are.
    const bool keepRows = backdropOnly_ && !rowsTouched_ && rows_.size() == pixels(size, dpr) &&
                          region.contains(QRect(QPoint(), size));
    if (!keepRows)
        drawRows(region, size, dpr, paintRows);
    rowsTouched_ = false;
    backdropOnly_ = false;
    // The backdrop covers the viewport: copied, not blended.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(), backdrop_);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(QPoint(), rows_);
}

void ThreadLayers::drawBackdrop(QSize size, qreal dpr, const QRectF& area,
                                const ChatBackgroundGeometry& geometry) {
    if (backdrop_.size() != pixels(size, dpr))
        backdrop_ = QImage(pixels(size, dpr), QImage::Format_ARGB32_Premultiplied);
    backdrop_.setDevicePixelRatio(dpr);
    backdrop_.fill(Qt::transparent);
    QPainter painter(&backdrop_);
    paintChatBackground(painter, area, geometry);
    backdropArea_ = area;
    drawn_ = geometry;
}

void ThreadLayers::drawRows(const QRegion& region, QSize size, qreal dpr, const RowPainter& paintRows) {
    QRegion dirty = region;
    if (rows_.size() != pixels(size, dpr)) {
        rows_ = QImage(pixels(size, dpr), QImage::Format_ARGB32_Premultiplied);
        rows_.setDevicePixelRatio(dpr);
        rows_.fill(Qt::transparent);
        dirty = QRect(QPoint(), size);
    }
    QPainter painter(&rows_);
    painter.setClipRegion(dirty);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(dirty.boundingRect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    paintRows(painter, dirty);
}

}  // namespace tandrell::chat::screens
