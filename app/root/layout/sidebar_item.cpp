/*
 * Paints one sidebar entry and keeps its look in step with selection, collapse and badge. The
 * setters store the new state and ask for a repaint; geometry() then works out from that state
 * where the icon, badge and label go, and paintEvent draws what it returns. The badge and label
 * rectangles offered to callers come from the same function, so they match what is painted.
 * Selection is the one animated change: fade_ moves tint_ between 0 and 1, while icon, weight and
 * colour switch at once.
 */
#include "root/layout/sidebar_item.h"

#include "platform/ui/svg_icon.h"
#include "shell/theme/app_colors_context.h"

#include <algorithm>

#include <QtCore/QEvent>
#include <QtGui/QFontMetricsF>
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
    // The painted text is not a child widget or the button's text property, so the accessible name
    // has to be set by hand.
    setAccessibleName(label);
    refreshTooltip();
    update();
}

void SidebarItem::setSelected(bool selected) {
    if (selected == selected_) {
        return;
    }
    selected_ = selected;
    fade_.stop();
    // Starting from the present tint keeps a reversal smooth: an item deselected at 0.4 fades from
    // 0.4 to 0 and does not jump to 1 first.
    fade_.setStartValue(tint_);
    fade_.setEndValue(selected ? 1.0 : 0.0);
    fade_.start();
    update();
}

void SidebarItem::setCollapsed(bool collapsed) {
    collapsed_ = collapsed;
    refreshTooltip();
    // sizeHint depends on the collapsed state (48 or 196 wide), so the parent's layout must be
    // told to ask again.
    updateGeometry();
    update();
}

void SidebarItem::setBadge(const QString& text) {
    badge_ = text;
    update();
}

QColor SidebarItem::contentColor() const {
    if (look_.accent) {
        return *look_.accent;
    }
    const AppColorsExtension& colors = AppColorsContext::appColorsOrLight(this);
    return selected_ ? colors.activeItem : colors.inactiveItem;
}

void SidebarItem::refreshTooltip() {
    setToolTip(collapsed_ ? look_.label : QString());
}

void SidebarItem::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        update();
    }
}

namespace {

constexpr int kIconSize = 22;
constexpr int kIconInset = 12;  // from the box's edge to the icon, and from the icon to the label
constexpr int kBadgeGap = 4;    // from the badge to the label

QFont badgeFont(QFont font) {
    font.setPixelSize(10);
    font.setBold(true);
    return font;
}

}  // namespace

// Worked example, left to right at 196 by 44: the box spans x 8 to 188 and the icon 20 to 42, so a
// label without a badge starts at 54 and ends at 180. A 16 wide badge covers 36 to 52, which moves
// the label's start to 56.
SidebarItem::Geometry SidebarItem::geometry() const {
    Geometry g;
    g.box = QRectF(rect()).adjusted(8, 2, -8, -2);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal iconX = collapsed_
                            ? g.box.center().x() - kIconSize / 2.0
                            : (rtl ? g.box.right() - kIconInset - kIconSize : g.box.left() + kIconInset);
    g.icon = QRectF(iconX, g.box.center().y() - kIconSize / 2.0, kIconSize, kIconSize);
    if (!badge_.isEmpty()) {
        const qreal w = std::max<qreal>(16, QFontMetricsF(badgeFont(font())).horizontalAdvance(badge_) + 8);
        // At the icon's top corner on the label's side, half outside it, and never past the item's edge.
        qreal left = rtl ? g.icon.left() - w / 2 - 2 : g.icon.right() - w / 2 + 2;
        // A collapsed item 48 wide has its icon at 13 to 35; a 30 wide badge would run from 22 to
        // 52 and is pulled back to 18. The inner max keeps the upper bound from going below 0,
        // which std::clamp requires.
        left = std::clamp<qreal>(left, 0, std::max<qreal>(0, width() - w));
        g.badge = QRectF(left, g.icon.top() - 6, w, 16);
    }
    if (!collapsed_) {
        const bool badged = !g.badge.isNull();
        if (rtl) {
            qreal right = g.icon.left() - kIconInset;
            if (badged)
                right = std::min(right, g.badge.left() - kBadgeGap);
            g.label = QRectF(g.box.left() + 8, g.box.top(), std::max<qreal>(0, right - g.box.left() - 8),
                             g.box.height());
        } else {
            qreal left = g.icon.right() + kIconInset;
            if (badged)
                left = std::max(left, g.badge.right() + kBadgeGap);
            g.label = QRectF(left, g.box.top(), std::max<qreal>(0, g.box.right() - 8 - left), g.box.height());
        }
    }
    return g;
}

void SidebarItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppColorsExtension& colors = AppColorsContext::appColorsOrLight(this);
    const Geometry g = geometry();
    if (tint_ > 0) {
        QColor behind = colors.accent;
        // The tint is the accent at 12 percent opacity when fully selected, and half of that
        // midway through the fade.
        behind.setAlphaF(static_cast<float>(0.12 * tint_));
        painter.setPen(Qt::NoPen);
        painter.setBrush(behind);
        painter.drawRoundedRect(g.box, 10, 10);
    }
    const QColor color = contentColor();
    const QPixmap glyph = platform::ui::SvgIcon::pixmap(selected_ ? look_.selectedIcon : look_.icon, color,
                                                        kIconSize, devicePixelRatioF());
    painter.drawPixmap(g.icon.topLeft(), glyph);
    if (!g.label.isNull()) {
        QFont font = painter.font();
        font.setPixelSize(14);
        font.setWeight(selected_ ? QFont::DemiBold : QFont::Normal);
        painter.setFont(font);
        painter.setPen(color);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // A label wider than its rectangle ends in an ellipsis instead of running past the box.
        const QString shown =
            painter.fontMetrics().elidedText(look_.label, Qt::ElideRight, int(g.label.width()));
        painter.drawText(g.label, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), shown);
    }
    if (!g.badge.isNull()) {
        painter.setFont(badgeFont(font()));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(0xFFE53935));
        painter.drawRoundedRect(g.badge, 8, 8);
        painter.setPen(colors.onAccent);
        painter.drawText(g.badge, Qt::AlignCenter, badge_);
    }
}

}  // namespace tandrell::shell
