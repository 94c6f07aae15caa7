#pragma once

#include "chat/screens/bubble/chat_background.h"

#include <QtCore/QFuture>
#include <QtCore/QThreadPool>
#include <QtGui/QImage>
#include <QtGui/QRegion>

#include <functional>
#include <optional>

class QPainter;

namespace tandrell::chat::screens {

// The thread's viewport in two layers: the backdrop, drawn again only when its drift would show, and the
// rows, kept as painted for the frames of the backdrop alone. The first such frame paints the rows into
// their layer; the next ones (its slow drift while nothing else moves) paint no row: they lay the kept rows
// over the new backdrop. Other frames paint their rows straight over the backdrop.
// While the list scrolls, the backdrop the next step will show is drawn ahead on a worker (`prepare`), so
// the frame of that step paints only its rows. Each image is kept only while it serves: two backdrops while
// the list scrolls, the backdrop and the rows while it rests.
class ThreadLayers {
public:
    ThreadLayers();

    // What the rows show may have changed (content, place, hover, motion, anything the view was told):
    // the next frame paints them again where it paints.
    void rowsTouched() { rowsTouched_ = true; }
    // The next frame is for the backdrop alone, unless the rows are touched before it.
    void backdropMoved() { backdropOnly_ = true; }
    // Whether a frame made now would show `next` differently from the backdrop last drawn.
    bool showsChange(const ChatBackgroundGeometry& next) const;

    using RowPainter = std::function<void(QPainter&, const QRegion&)>;
    // Paints `region` of a viewport of `size`: the backdrop of `geometry` over `area` (the view's rect in
    // the viewport's coordinates), then the rows by `paintRows`, straight or, in a frame of the backdrop
    // alone, from their kept layer.
    void paint(QPainter& painter, const QRegion& region, QSize size, qreal dpr, const QRectF& area,
               const ChatBackgroundGeometry& geometry, const RowPainter& paintRows);
    // Draws the backdrop of `geometry` on a worker, for a frame expected next; that frame takes it when it
    // would show no change from it, and draws its own otherwise.
    void prepare(QSize size, qreal dpr, const QRectF& area, const ChatBackgroundGeometry& geometry);
    // The list stopped (at its end, or only the drift moves): the backdrop drawn ahead and the canvas kept
    // for it are let go; the next scroll draws its first step itself.
    void rest();

private:
    struct Prepared {
        QFuture<QImage> image;
        QRectF area;
        ChatBackgroundGeometry geometry;
    };
    bool takePrepared(QSize size, qreal dpr, const QRectF& area, const ChatBackgroundGeometry& geometry);
    void drawBackdrop(QSize size, qreal dpr, const QRectF& area, const ChatBackgroundGeometry& geometry);
    void drawRows(const QRect& whole, QSize size, qreal dpr, const RowPainter& paintRows);

    QImage backdrop_;
    QRectF backdropArea_;
    std::optional<ChatBackgroundGeometry> drawn_;
    std::optional<Prepared> prepared_;
    QImage spare_;  // the backdrop shown before the prepared one: the next one is drawn into it
    // A worker of the view's own: a frame may wait for its backdrop, never for other work of the shared
    // pool (pictures being decoded). Its end waits for a backdrop still being drawn.
    QThreadPool worker_;
    QImage rows_;
    bool rowsKept_ = false;  // rows_ holds the rows as the viewport shows them
    bool rowsTouched_ = true;
    bool backdropOnly_ = false;
};

}  // namespace tandrell::chat::screens
