/*
 * Paints a filled circle with an icon in its centre, in the colours last given to setLook. The
 * fill is adjusted at paint time for the pressed and hovered states, so the stored colour never
 * changes.
 */
#include "chat/screens/composer/round_icon_button.h"

#include "platform/ui/svg_icon.h"

#include <QtGui/QPainter>

namespace tandrell::chat::screens {

RoundIconButton::RoundIconButton(int diameter, QWidget* parent)
    : QAbstractButton(parent), diameter_(diameter) {
    setFixedSize(diameter, diameter);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void RoundIconButton::setLook(const QString& iconPath, QColor fill, QColor foreground) {
    iconPath_ = iconPath;
    fill_ = fill;
    foreground_ = foreground;
    update();
}

void RoundIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = fill_;
    // Pressed comes first, because the pointer is usually over the button then too.
    if (isDown()) {
        fill = fill.darker(115);
    } else if (underMouse()) {
        fill = fill.lighter(108);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(rect());
    // A 48 px button gets a 24 px icon, 12 px from each edge.
    const int iconSize = diameter_ / 2;
    const QPixmap icon = platform::ui::SvgIcon::pixmap(iconPath_, foreground_, iconSize, devicePixelRatioF());
    painter.drawPixmap(QRect((width() - iconSize) / 2, (height() - iconSize) / 2, iconSize, iconSize), icon);
}

}  // namespace tandrell::chat::screens
