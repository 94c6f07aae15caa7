/*
 * Paints a round button with a caption and accepts clicks inside the circle alone. circleRect is
 * the shared geometry: painting, hit testing and the spinner's placement all follow it. The
 * caption lives in the base class's text, and the setters store their value and ask for a repaint.
 * The busy flag decides whether the circle or the child spinner is shown.
 */
#include "calls/views/call_action_button.h"

#include "calls/views/call_view_style.h"
#include "platform/ui/circular_spinner.h"
#include "platform/ui/svg_icon.h"

#include <QtGui/QPainter>

namespace tandrell::calls {

namespace {

constexpr int kRadius = 30;
constexpr int kIconSize = 30;
constexpr int kCaptionGap = 8;

}  // namespace

CallActionButton::CallActionButton(QString iconPath, QString caption, QColor background, QWidget* parent)
    : QAbstractButton(parent), iconPath_(std::move(iconPath)), background_(background) {
    setText(caption);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The button is the spinner's Qt parent and deletes it.
    spinner_ = new platform::ui::CircularSpinner(background_, 3.0, 2 * kRadius, this);
    spinner_->hide();
}

void CallActionButton::setIconPath(const QString& iconPath) {
    iconPath_ = iconPath;
    update();
}

void CallActionButton::setCaption(const QString& caption) {
    setText(caption);
    // The width hint depends on the caption, so the layout has to ask for it again.
    updateGeometry();
    update();
}

void CallActionButton::setBusy(bool busy) {
    busy_ = busy;
    spinner_->setVisible(busy);
    // Taps while busy do nothing.
    setEnabled(!busy);
    update();
}

void CallActionButton::setBackground(const QColor& background) {
    background_ = background;
    spinner_->setColor(background_);
    update();
}

QSize CallActionButton::sizeHint() const {
    const QFontMetrics metrics(callViewFont(14));
    // A caption 70 pixels wide gives 78, while one of 52 or less keeps the circle's 60.
    return {std::max(2 * kRadius, metrics.horizontalAdvance(text()) + 8),
            2 * kRadius + kCaptionGap + metrics.height()};
}

QRect CallActionButton::circleRect() const {
    // Centred across the width and flush with the top: a width of 78 puts the left edge at 9.
    return {(width() - 2 * kRadius) / 2, 0, 2 * kRadius, 2 * kRadius};
}

bool CallActionButton::hitButton(const QPoint& pos) const {
    if (busy_) {
        return false;
    }
    // QRectF gives the true centre, 30 from each edge, where QRect would round to 29. A corner of
    // the square is then 1800 away squared, above the limit of 900, and misses.
    const QPointF d = QPointF(pos) - QRectF(circleRect()).center();
    return d.x() * d.x() + d.y() * d.y() <= kRadius * kRadius;
}

void CallActionButton::resizeEvent(QResizeEvent*) {
    // No layout manages the spinner, so it has to be moved whenever the circle moves.
    spinner_->setGeometry(circleRect());
}

void CallActionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect circle = circleRect();
    if (!busy_) {
        QColor fill = background_;
        if (isDown()) {
            fill = fill.darker(115);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(circle);
        if (hasFocus()) {
            painter.setPen(QPen(callPageColor(this), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(circle.adjusted(3, 3, -3, -3));
        }
        const QPixmap icon =
            platform::ui::SvgIcon::pixmap(iconPath_, callPageColor(this), kIconSize, devicePixelRatioF());
        // QRect's centre rounds down to 29 in a box of 60. Subtracting 14 starts the icon at 15,
        // which leaves 15 pixels on both sides of its 30.
        painter.drawPixmap(QRect(circle.center() - QPoint(kIconSize / 2 - 1, kIconSize / 2 - 1),
                                 QSize(kIconSize, kIconSize)),
                           icon);
    }
    painter.setPen(onCallPageColor(this));
    painter.setFont(callViewFont(14));
    // QRect's bottom is the last row inside, 59, so the caption starts at 67. It is drawn while
    // busy too.
    painter.drawText(QRect(0, circle.bottom() + kCaptionGap, width(), height()),
                     Qt::AlignHCenter | Qt::AlignTop, text());
}

}  // namespace tandrell::calls
