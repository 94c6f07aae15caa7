/*
 * Paints one sidebar entry by hand from its look, selection, collapsed state and badge. The
 * setters store the new state and ask for a repaint, and painting works out positions and colours
 * afresh from it. A change of selection switches icon, weight and text colour at once, while the
 * tint behind them fades over the animation's duration.
 */
#include "shell/layout/sidebar_item.h"

#include "platform/ui/svg_icon.h"
#include "shell/theme/app_colors_context.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace tandrell::shell {

SidebarItem::SidebarItem(SidebarItemLook look, QWidget* parent)
    : QAbstractButton(parent), look_(std::move(look)) {
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(44);
    fade_.setDuration(static_cast<int>(kSidebarItemAnimation.count()));
    connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        tint_ = value.toDouble();
        update();
    });
    refreshTooltip();
}

void SidebarItem::setLabel(const QString& label) {
    look_.label = label;
    setAccessibleName(label);
    refreshTooltip();
    update();
}

void SidebarItem::setSelected(bool selected) {
    // Without this, a repeated call would restart the fade.
    if (selected == selected_) {
        return;
    }
    selected_ = selected;
    fade_.stop();
    // Starts from the tint reached so far, so a reversal midway does not jump: deselected at 0.4,
    // it fades from 0.4 to 0.
    fade_.setStartValue(tint_);
    fade_.setEndValue(selected ? 1.0 : 0.0);
    fade_.start();
    update();
}

void SidebarItem::setCollapsed(bool collapsed) {
    collapsed_ = collapsed;
    refreshTooltip();
    // The hinted width changes between 196 and 48, and a layout asks for it again after this call.
    updateGeometry();
    update();
}

void SidebarItem::setBadge(qint64 count) {
    badge_ = count;
    update();
}

QString SidebarItem::badgeText() const {
    return badge_ > 0 ? QString::number(badge_) : QString();
}

QColor SidebarItem::contentColor() const {
    if (look_.accent) {
        return *look_.accent;
    }
    const AppColorsExtension& colors = AppColorsContext::appColorsOrLight(this);
    return selected_ ? colors.activeItem : colors.inactiveItem;
}

void SidebarItem::refreshTooltip() {
    // Depends on both label and collapsed state, so it is called after a change of either.
    setToolTip(collapsed_ ? look_.label : QString());
}

void SidebarItem::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        // Colours are looked up while painting, so a repaint is enough to take on the new ones.
        update();
    }
}

void SidebarItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppColorsExtension& colors = AppColorsContext::appColorsOrLight(this);
    const QRectF box = QRectF(rect()).adjusted(8, 2, -8, -2);
    if (tint_ > 0) {
        QColor behind = colors.accent;
        // At most 12 percent opaque; halfway through the fade, 0.5 gives 0.06.
        behind.setAlphaF(static_cast<float>(0.12 * tint_));
        painter.setPen(Qt::NoPen);
        painter.setBrush(behind);
        painter.drawRoundedRect(box, 10, 10);
    }
    const QColor color = contentColor();
    const int iconSize = 22;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // At a width of 48 the box spans 8 to 40, so the collapsed icon runs from 13 to 35. Expanded,
    // it sits 12 inside the leading edge, which is the right one in right-to-left layouts.
    const qreal iconX = collapsed_ ? box.center().x() - iconSize / 2.0
                                   : (rtl ? box.right() - 12 - iconSize : box.left() + 12);
    const QRectF iconRect(iconX, box.center().y() - iconSize / 2.0, iconSize, iconSize);
    const QPixmap glyph = platform::ui::SvgIcon::pixmap(selected_ ? look_.selectedIcon : look_.icon, color,
                                                        iconSize, devicePixelRatioF());
    painter.drawPixmap(iconRect.topLeft(), glyph);
    if (!collapsed_) {
        QFont font = painter.font();
        font.setPixelSize(14);
        font.setWeight(selected_ ? QFont::DemiBold : QFont::Normal);
        painter.setFont(font);
        painter.setPen(color);
        // Leaves 12 beside the icon and 8 at the far edge in both directions: at a width of 196
        // the text gets 126, from 54 to 180, or from 16 to 142 mirrored.
        const QRectF textRect =
            rtl ? QRectF(box.left() + 8, box.top(), iconRect.left() - 12 - box.left() - 8, box.height())
                : QRectF(iconRect.right() + 12, box.top(), box.right() - iconRect.right() - 20, box.height());
        const QString shown =
            painter.fontMetrics().elidedText(look_.label, Qt::ElideRight, int(textRect.width()));
        painter.drawText(textRect, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), shown);
    }
    if (badge_ > 0) {
        QFont font = painter.font();
        font.setPixelSize(10);
        font.setBold(true);
        painter.setFont(font);
        const QString text = badgeText();
        // At least as wide as it is high, so a short count gives a circle: text 6 wide gives 16,
        // text 20 wide gives 28.
        const qreal width = std::max<qreal>(16, painter.fontMetrics().horizontalAdvance(text) + 8);
        // Centred 2 to the right of the icon's right edge, whatever its width, and drawn last so
        // that it covers the icon.
        const QRectF badge(iconRect.right() - width / 2 + 2, iconRect.top() - 6, width, 16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(0xFFE53935));
        painter.drawRoundedRect(badge, 8, 8);
        painter.setPen(colors.onAccent);
        painter.drawText(badge, Qt::AlignCenter, text);
    }
}

}  // namespace tandrell::shell
