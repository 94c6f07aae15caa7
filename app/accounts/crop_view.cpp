/*
 * Shows a picture scaled to fit the widget and lets the user drag a square frame over it. The
 * frame is kept in picture pixels and converted to widget coordinates for painting and hit tests,
 * so resizing the widget doesn't alter the crop. A press records the kind of drag and the starting
 * frame, each mouse move derives a new frame from that start, and setFrame() forces it into the
 * picture before storing and announcing it.
 */
#include "accounts/crop_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tandrell::accounts {

namespace {

// Measured in widget pixels, so a corner is equally easy to grab at any picture scale.
constexpr double kCornerReach = 18;
constexpr double kInitialMargin = 0.05;

}  // namespace

CropView::CropView(QImage image, QWidget* parent) : QWidget(parent), image_(std::move(image)) {
    setObjectName(QStringLiteral("CropView"));
    setMouseTracking(true);
    setMinimumSize(240, 240);
    frame_ = clamped(initialFrame(image_.size()));
}

// For an 800 by 600 picture the span is 720 by 540, so the side is 540. Centred on (400, 300), the
// square starts at (130, 30).
QRect CropView::initialFrame(const QSize& picture) {
    const QRectF span(picture.width() * kInitialMargin, picture.height() * kInitialMargin,
                      picture.width() * (1 - 2 * kInitialMargin),
                      picture.height() * (1 - 2 * kInitialMargin));
    const int side = static_cast<int>(std::floor(std::min(span.width(), span.height())));
    const QPointF centre = span.center();
    return {static_cast<int>(std::lround(centre.x() - side / 2.0)),
            static_cast<int>(std::lround(centre.y() - side / 2.0)), side, side};
}

int CropView::minimumSide() const {
    return std::min({kMinimumSide, image_.width(), image_.height()});
}

// The size is settled first because the allowed positions depend on it. In an 800 by 600 picture,
// a 900 by 700 frame at (10, -5) becomes 600 by 600 at (10, 0). The upper bound of at least 1
// keeps the clamp's range valid for a null picture, whose sides are 0.
QRect CropView::clamped(QRect frame) const {
    const int limit = std::min(image_.width(), image_.height());
    const int side = std::clamp(std::min(frame.width(), frame.height()), minimumSide(), std::max(limit, 1));
    frame.setSize(QSize(side, side));
    frame.moveLeft(std::clamp(frame.left(), 0, std::max(0, image_.width() - side)));
    frame.moveTop(std::clamp(frame.top(), 0, std::max(0, image_.height() - side)));
    return frame;
}

void CropView::setFrame(const QRect& frame) {
    const QRect next = clamped(frame);
    // A drag that pushes against the picture's edge gives the same frame again and so sends no
    // signal.
    if (next != frame_) {
        frame_ = next;
        update();
        Q_EMIT frameChanged(frame_);
    }
}

QImage CropView::cropped() const {
    return image_.copy(frame_);
}

// The smaller ratio makes the whole picture fit: 800 by 600 in a 400 by 400 widget gives 0.5,
// drawn 400 by 300 with its top at 50. A null picture gives 1, which avoids dividing by its zero
// size.
double CropView::scale() const {
    if (image_.isNull()) {
        return 1;
    }
    return std::min(width() / static_cast<double>(image_.width()),
                    height() / static_cast<double>(image_.height()));
}

QRectF CropView::pictureOnScreen() const {
    const QSizeF size = QSizeF(image_.size()) * scale();
    return {(width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height()};
}

QRectF CropView::frameOnScreen() const {
    const QRectF picture = pictureOnScreen();
    const double s = scale();
    return {picture.left() + frame_.left() * s, picture.top() + frame_.top() * s, frame_.width() * s,
            frame_.height() * s};
}

// Undoes the centring and then the scale. In that same example, the widget point (100, 100) is the
// picture point (200, 100).
QPointF CropView::toPicture(const QPointF& screen) const {
    const QRectF picture = pictureOnScreen();
    return (screen - picture.topLeft()) / scale();
}

void CropView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(pictureOnScreen(), image_);
    const QRectF frame = frameOnScreen();
    // The path's default odd-even fill leaves the overlap of the two rectangles unpainted, so only
    // the area around the frame is darkened.
    QPainterPath shade;
    shade.addRect(pictureOnScreen());
    shade.addRect(frame);
    painter.fillPath(shade, QColor(0, 0, 0, 140));
    painter.setPen(QPen(Qt::white, 2));
    painter.drawRect(frame);
    // Set after the outline is drawn, as drawRect() would otherwise fill the frame with white.
    painter.setBrush(Qt::white);
    for (const QPointF corner :
         {frame.topLeft(), frame.topRight(), frame.bottomLeft(), frame.bottomRight()}) {
        painter.drawEllipse(corner, 6, 6);
    }
}

void CropView::mousePressEvent(QMouseEvent* event) {
    const QRectF frame = frameOnScreen();
    const QPointF at = event->position();
    const auto near = [at](const QPointF& corner) {
        return QLineF(at, corner).length() <= kCornerReach;
    };
    // Corners are tested before the inside, because the inner part of a corner's reach also lies
    // within the frame.
    if (near(frame.topLeft())) {
        drag_ = Drag::topLeft;
    } else if (near(frame.topRight())) {
        drag_ = Drag::topRight;
    } else if (near(frame.bottomLeft())) {
        drag_ = Drag::bottomLeft;
    } else if (near(frame.bottomRight())) {
        drag_ = Drag::bottomRight;
    } else if (frame.contains(at)) {
        drag_ = Drag::move;
    } else {
        drag_ = Drag::none;
        return;
    }
    // Moves are measured from this fixed start rather than from the previous event, so rounding
    // doesn't add up over a long drag.
    dragStart_ = toPicture(at);
    frameAtStart_ = frame_;
}

void CropView::mouseMoveEvent(QMouseEvent* event) {
    if (drag_ == Drag::none) {
        return;
    }
    const QPointF delta = toPicture(event->position()) - dragStart_;
    const QRect start = frameAtStart_;
    if (drag_ == Drag::move) {
        setFrame(start.translated(qRound(delta.x()), qRound(delta.y())));
        return;
    }
    // A corner moves along the diagonal; the opposite corner stays.
    const bool left = drag_ == Drag::topLeft || drag_ == Drag::bottomLeft;
    const bool top = drag_ == Drag::topLeft || drag_ == Drag::topRight;
    // The average of both outward movements: dragging the bottom right corner by (30, 10) or the
    // top left one by (-30, -10) grows the side by 20.
    const double grow = ((left ? -delta.x() : delta.x()) + (top ? -delta.y() : delta.y())) / 2;
    // QRect's right() and bottom() name the last pixel inside, so 1 is added to get the edge
    // itself: left 130 and width 540 give right() 669 and an anchor at 670.
    const int anchorX = left ? start.right() + 1 : start.left();
    const int anchorY = top ? start.bottom() + 1 : start.top();
    int side = std::max(minimumSide(), static_cast<int>(std::lround(start.width() + grow)));
    // Not beyond the picture on the moving sides.
    side = std::min(side, left ? anchorX : image_.width() - anchorX);
    // The tighter direction decides. With the anchor at (130, 30) in an 800 by 600 picture, there
    // is room for 670 across but only 570 down, so the side stops at 570. Without this limit,
    // clamped() would shift the frame and the anchored corner would move.
    side = std::min(side, top ? anchorY : image_.height() - anchorY);
    side = std::max(side, minimumSide());
    setFrame(QRect(left ? anchorX - side : anchorX, top ? anchorY - side : anchorY, side, side));
}

void CropView::mouseReleaseEvent(QMouseEvent*) {
    drag_ = Drag::none;
}

}  // namespace tandrell::accounts
