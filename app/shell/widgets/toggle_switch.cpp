/*
 * Paints a two-state button from isChecked() and the accent colour, leaving clicks and toggling to
 * QAbstractButton.
 */
#include "shell/widgets/toggle_switch.h"

#include <QtGui/QPainter>

namespace tandrell::shell {

ToggleSwitch::ToggleSwitch(QWidget* parent)
    : QAbstractButton(parent), accent_(palette().color(QPalette::Highlight)) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void ToggleSwitch::setAccent(QColor color) {
    accent_ = color;
    update();
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The one-pixel inset keeps the smoothed edge inside the widget.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor off = palette().color(QPalette::WindowText);
    off.setAlphaF(0.25);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? accent_ : off);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // At 44 by 24 the track spans x 1 to 43 with height 22, so the knob is 16 wide and starts at 4
    // when off and 24 when on.
    const qreal knob = track.height() - 6;
    const qreal x = isChecked() ? track.right() - 3 - knob : track.left() + 3;
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 3, knob, knob));
}

}  // namespace tandrell::shell
