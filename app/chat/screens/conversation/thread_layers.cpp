#include "chat/screens/conversation/thread_layers.h"

#include "platform/ui/page_backed_image.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtGui/QPainter>

namespace tandrell::chat::screens {
namespace {

QSize pixels(QSize size, qreal dpr) {
    return (QSizeF(size) * dpr).toSize();
}

// The backdrop over `area`, into an image of the viewport's pixels. Painting an image of its own needs no
// widget, so a worker may do it.
QImage backdropImage(QSize size, qreal dpr, const QRectF& area, const ChatBackgroundGeometry& geometry,
                     QImage image = {}) {
    if (image.size() != pixels(size, dpr))
        image = platform::ui::pageBackedImage(pixels(size, dpr), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintChatBackground(painter, area, geometry);
    painter.end();
    return image;
}

}  // namespace

ThreadLayers::ThreadLayers() {
    worker_.setMaxThreadCount(1);
}

bool ThreadLayers::showsChange(const ChatBackgroundGeometry& next) const {
    return !drawn_ || chatBackgroundShowsChange(*drawn_, next);
}

void ThreadLayers::paint(QPainter& painter, const QRegion& region, QSize size, qreal dpr, const QRectF& area,
                         const ChatBackgroundGeometry& geometry, const RowPainter& paintRows) {
    if ((backdrop_.size() != pixels(size, dpr) || backdropArea_ != area || showsChange(geometry)) &&
        !takePrepared(size, dpr, area, geometry))
        drawBackdrop(size, dpr, area, geometry);
    const QRect whole(QPoint(), size);
    const bool backdropAlone = backdropOnly_ && region.contains(whole);
    const bool keepRows = backdropAlone && !rowsTouched_ && rowsKept_ && rows_.size() == pixels(size, dpr);
    if (backdropAlone && !rowsTouched_)
        rest();  // only the drift moves: the list is still
    rowsTouched_ = false;
    backdropOnly_ = false;
    // The backdrop covers the viewport: copied, not blended.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(), backdrop_);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (!backdropAlone) {
        // Any other frame (a scroll, a hover) paints its rows straight over the backdrop; the kept rows are
        // made again at the next frame of the backdrop alone, so a scroll costs no extra layer. A frame of
        // every row (a scroll step) lets their image go: the backdrops drawn ahead take its place.
        rowsKept_ = false;
        if (region.contains(whole))
            rows_ = QImage();
        paintRows(painter, region);
        return;
    }
    if (!keepRows)
        drawRows(whole, size, dpr, paintRows);
    painter.drawImage(QPoint(), rows_);
}

void ThreadLayers::prepare(QSize size, qreal dpr, const QRectF& area,
                           const ChatBackgroundGeometry& geometry) {
    if (prepared_ && prepared_->area == area && prepared_->geometry == geometry)
        return;
    // Captures values only: what the worker draws needs nothing of the view. It draws into the spare
    // image, so scrolling keeps two backdrops and allocates none.
    prepared_ =
        Prepared{QtConcurrent::run(&worker_,
                                   [size, dpr, area, geometry, image = std::exchange(spare_, {})]() mutable {
                                       return backdropImage(size, dpr, area, geometry, std::move(image));
                                   }),
                 area, geometry};
}

void ThreadLayers::rest() {
    prepared_.reset();  // one still being drawn ends on the worker, its image with it
    spare_ = QImage();
}

// The prepared backdrop, when it was drawn for this viewport and the frame would show it unchanged; one
// still being drawn is waited for, as drawing another would take longer.
bool ThreadLayers::takePrepared(QSize size, qreal dpr, const QRectF& area,
                                const ChatBackgroundGeometry& geometry) {
    std::optional<Prepared> prepared = std::exchange(prepared_, std::nullopt);
    if (!prepared || prepared->area != area || chatBackgroundShowsChange(prepared->geometry, geometry))
        return false;
    QImage image = prepared->image.result();
    if (image.size() != pixels(size, dpr) || image.devicePixelRatio() != dpr)
        return false;
    spare_ = std::exchange(backdrop_, std::move(image));
    backdropArea_ = area;
    drawn_ = prepared->geometry;
    return true;
}

void ThreadLayers::drawBackdrop(QSize size, qreal dpr, const QRectF& area,
                                const ChatBackgroundGeometry& geometry) {
    backdrop_ = backdropImage(size, dpr, area, geometry, std::move(backdrop_));
    backdropArea_ = area;
    drawn_ = geometry;
}

void ThreadLayers::drawRows(const QRect& whole, QSize size, qreal dpr, const RowPainter& paintRows) {
    if (rows_.size() != pixels(size, dpr)) {
        rows_ = platform::ui::pageBackedImage(pixels(size, dpr), QImage::Format_ARGB32_Premultiplied);
        rows_.setDevicePixelRatio(dpr);
    }
    rows_.fill(Qt::transparent);
    QPainter painter(&rows_);
    paintRows(painter, whole);
    rowsKept_ = true;
}

}  // namespace tandrell::chat::screens
