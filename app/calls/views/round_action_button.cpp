/*
 * Paints a round button by hand: a circle of 64 (28 + 2 * 18) with 6 of room around it for the
 * shadow, and a caption below. sizeHint(), circleRect() and paintEvent() work from the same
 * constants, and hitButton() tests the same circle, so layout, drawing and clicks agree.
 */
#include "calls/views/round_action_button.h"

#include "calls/views/call_view_style.h"
#include "platform/ui/svg_icon.h"

#include <QtGui/QPainter>

namespace tandrell::calls {

namespace {

constexpr int kIconSize = 28;
constexpr int kPadding = 18;
constexpr int kDiameter = kIconSize + 2 * kPadding;
constexpr int kShadow = 6;  // the elevation's room around the circle
constexpr int kCaptionGap = 8;

}  // namespace

RoundActionButton::RoundActionButton(QString iconPath, QColor color, QString caption, QWidget* parent)
    : QAbstractButton(parent), iconPath_(std::move(iconPath)), color_(color) {
    setText(caption);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void RoundActionButton::setCaption(const QString& caption) {
    setText(caption);
    // The caption's width feeds sizeHint(), so the layout has to ask again.
    updateGeometry();
    update();
}

void RoundActionButton::setElevated(bool elevated) {
    elevated_ = elevated;
    update();
}

void RoundActionButton::setCaptionColor(QColor color) {
    captionColor_ = color;
    update();
}

QSize RoundActionButton::sizeHint() const {
    const QFontMetrics metrics(callViewFont(14));
    // At least 76 (64 + 2 * 6); a wider caption takes over, with 4 to spare on each side.
    const int width = std::max(kDiameter + 2 * kShadow, metrics.horizontalAdvance(text()) + 8);
    return {width, kDiameter + 2 * kShadow + kCaptionGap + metrics.height()};
}

QRect RoundActionButton::circleRect() const {
    return {(width() - kDiameter) / 2, kShadow, kDiameter, kDiameter};
}

bool RoundActionButton::hitButton(const QPoint& pos) const {
    const QPointF centre = QRectF(circleRect()).center();
    const QPointF d = QPointF(pos) - centre;
    // Squared distances: within 32 of the centre is a hit, so the caption and the corners take no
    // clicks.
    return d.x() * d.x() + d.y() * d.y() <= (kDiameter / 2.0) * (kDiameter / 2.0);
}

void RoundActionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect circle = circleRect();
    // Elevation 6: a soft shadow of the button's own colour at 50 %.
    for (int i = elevated_ ? kShadow : 0; i > 0; --i) {
        QColor shadow = color_;
        // The widest ring (i = 6) comes first at about 0.02 and the narrowest last at 0.125; their
        // overlap darkens towards the circle.
        shadow.setAlphaF(0.5f * 0.25f / static_cast<float>(i));
        painter.setPen(Qt::NoPen);
        painter.setBrush(shadow);
        painter.drawEllipse(circle.adjusted(-i, -i + 2, i, i + 2));
    }
    QColor fill = color_;
    if (isDown()) {
        fill = fill.darker(115);
    } else if (underMouse()) {
        fill = fill.lighter(108);
    }
    painter.setBrush(fill);
    painter.drawEllipse(circle);
    if (hasFocus()) {
        painter.setPen(QPen(QColor(255, 255, 255, 160), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle.adjusted(3, 3, -3, -3));
    }
    const QPixmap icon = platform::ui::SvgIcon::pixmap(iconPath_, Qt::white, kIconSize, devicePixelRatioF());
    // QRect::center() rounds down for the even diameter: left + 31, less 13, is left + 18, exactly
    // the padding.
    painter.drawPixmap(
        QRect(circle.center() - QPoint(kIconSize / 2 - 1, kIconSize / 2 - 1), QSize(kIconSize, kIconSize)),
        icon);
    QColor caption = captionColor_;
    if (!caption.isValid()) {
        caption = palette().color(QPalette::WindowText);
        caption.setAlphaF(0.75f);
    }
    painter.setPen(caption);
    painter.setFont(callViewFont(14));
    painter.drawText(QRect(0, circle.bottom() + kShadow + kCaptionGap, width(), height()),
                     Qt::AlignHCenter | Qt::AlignTop, text());
}

}  // namespace tandrell::calls
