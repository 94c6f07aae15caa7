/*
 * Places an image by a scale and the offset of its top-left corner: view point = offset + image
 * point * scale. Both fit and zoomBy hold the scale within bounds that depend on the widget and
 * image sizes, then clampOffset corrects the offset. The fitted flag decides whether a resize or
 * new limits fit the image again or keep the user's zoom.
 */
#include "platform/ui/zoom_pan_view.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>

#include <algorithm>
#include <cmath>

namespace platform::ui {

ZoomPanView::ZoomPanView(QWidget* parent, ZoomPanLimits limits) : QWidget(parent), limits_(limits) {
    setMouseTracking(false);
    setCursor(Qt::OpenHandCursor);
}

void ZoomPanView::setImage(QImage image) {
    image_ = std::move(image);
    fit();
}

void ZoomPanView::setLimits(ZoomPanLimits limits) {
    limits_ = limits;
    if (fitted_) {
        fit();
    } else {
        // A factor of 1.0 keeps the zoom but passes it through the new bounds.
        zoomBy(1.0, QPointF(width() / 2.0, height() / 2.0));
    }
}

QSize ZoomPanView::sizeHint() const {
    return image_.isNull() ? QSize(320, 240) : image_.size().boundedTo(QSize(1280, 960));
}

double ZoomPanView::containedScale() const {
    if (image_.isNull() || width() <= 0 || height() <= 0) {
        return 1.0;
    }
    return std::min(double(width()) / image_.width(), double(height()) / image_.height());
}

double ZoomPanView::resolve(const ZoomScale& bound) const {
    double base = 1.0;
    // Without an image or an area there is no ratio to take, so the base stays 1.0.
    if (!image_.isNull() && width() > 0 && height() > 0) {
        const double across = double(width()) / image_.width();
        const double down = double(height()) / image_.height();
        switch (bound.base) {
            case ZoomScale::Base::contained:
                base = std::min(across, down);
                break;
            case ZoomScale::Base::covered:
                base = std::max(across, down);
                break;
            case ZoomScale::Base::original:
                break;
        }
    }
    return base * bound.factor;
}

double ZoomPanView::minimumScale() const {
    return resolve(limits_.minimum);
}

double ZoomPanView::maximumScale() const {
    // std::clamp needs its low bound not to exceed the high one, so the minimum wins: a 40x30
    // image in 400x300 with a contained minimum of 1.0 and an original maximum of 1.0 gets 10 for
    // both.
    return std::max(minimumScale(), resolve(limits_.maximum));
}

void ZoomPanView::fit() {
    fitted_ = true;
    // The limits win over fitting, so the image may open larger or smaller than the area.
    const double fittedScale = std::clamp(containedScale(), minimumScale(), maximumScale());
    const bool changed = fittedScale != scale_;
    scale_ = fittedScale;
    offset_ = QPointF();
    clampOffset();
    update();
    if (changed) {
        Q_EMIT scaleChanged(scale_);
    }
}

void ZoomPanView::zoomBy(double factor, QPointF anchor) {
    if (image_.isNull()) {
        return;
    }
    const double next = std::clamp(scale_ * factor, minimumScale(), maximumScale());
    // Must use the old scale: with offset 0 and scale 0.5, anchor 100 is image point 200, and at
    // scale 1.0 the offset becomes 100 - 200 = -100.
    const QPointF imagePoint = (anchor - offset_) / scale_;
    const bool changed = next != scale_;
    scale_ = next;
    offset_ = anchor - imagePoint * scale_;
    // Cleared even if the limits left the scale unchanged.
    fitted_ = false;
    clampOffset();
    update();
    if (changed) {
        Q_EMIT scaleChanged(scale_);
    }
}

void ZoomPanView::panBy(QPointF delta) {
    offset_ += delta;
    clampOffset();
    update();
}

void ZoomPanView::clampOffset() {
    const QSizeF shown = QSizeF(image_.size()) * scale_;
    const auto clampAxis = [](double offset, double shownLength, double viewLength) {
        // This test also keeps the clamp below valid, as its low bound is then negative: 1600
        // shown in 400 may move from -1200 to 0.
        if (shownLength <= viewLength) {
            return (viewLength - shownLength) / 2.0;
        }
        return std::clamp(offset, viewLength - shownLength, 0.0);
    };
    offset_ = QPointF(clampAxis(offset_.x(), shown.width(), width()),
                      clampAxis(offset_.y(), shown.height(), height()));
}

void ZoomPanView::paintEvent(QPaintEvent*) {
    if (image_.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF target(offset_, QSizeF(image_.size()) * scale_);
    painter.drawImage(target, image_);
}

void ZoomPanView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (fitted_) {
        fit();
    } else {
        zoomBy(1.0, QPointF(width() / 2.0, height() / 2.0));
    }
}

void ZoomPanView::wheelEvent(QWheelEvent* event) {
    const double notches = event->angleDelta().y() / 120.0;
    // A purely horizontal scroll has no notches here and is left to the parent.
    if (notches == 0.0 || image_.isNull()) {
        event->ignore();
        return;
    }
    // Powers make notches multiply: two give 1.44, half a notch gives a smaller step, and one back
    // undoes one forward.
    zoomBy(std::pow(kWheelStep, notches), event->position());
    event->accept();
}

void ZoomPanView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    dragFrom_ = event->position();
    setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void ZoomPanView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragFrom_) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    panBy(event->position() - *dragFrom_);
    // Each move counts from the last position, so after pushing past an edge the image follows as
    // soon as the pointer turns back.
    dragFrom_ = event->position();
    event->accept();
}

void ZoomPanView::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragFrom_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    dragFrom_.reset();
    setCursor(Qt::OpenHandCursor);
    event->accept();
}

}  // namespace platform::ui
