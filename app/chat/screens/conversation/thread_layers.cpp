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
    const QRect whole(QPoint(), size);
    const bool backdropAlone = backdropOnly_ && region.contains(whole);
    const bool keepRows = backdropAlone && !rowsTouched_ && rowsKept_ && rows_.size() == pixels(size, dpr);
    rowsTouched_ = false;
    backdropOnly_ = false;
    // The backdrop covers the viewport: copied, not blended.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(), backdrop_);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (!backdropAlone) {
        // Any other frame (a scroll, a hover) paints its rows straight over the backdrop; the kept rows are
        // made again at the next frame of the backdrop alone, so a scroll costs no extra layer.
        rowsKept_ = false;
        paintRows(painter, region);
        return;
    }
    if (!keepRows)
        drawRows(whole, size, dpr, paintRows);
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

void ThreadLayers::drawRows(const QRect& whole, QSize size, qreal dpr, const RowPainter& paintRows) {
    if (rows_.size() != pixels(size, dpr)) {
        rows_ = QImage(pixels(size, dpr), QImage::Format_ARGB32_Premultiplied);
        rows_.setDevicePixelRatio(dpr);
    }
    rows_.fill(Qt::transparent);
    QPainter painter(&rows_);
    paintRows(painter, whole);
    rowsKept_ = true;
}

}  // namespace tandrell::chat::screens
