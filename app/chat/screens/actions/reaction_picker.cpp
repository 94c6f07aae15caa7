/*
 * Shows a row of quick emoji buttons in a menu near a clicked point. The position is computed in
 * window coordinates and handed to the menu as an anchor. A click travels from the button's signal
 * through the row's signal to the menu, which closes with the emoji as its result. The buttons
 * paint themselves, animating the emoji's size on hover and drawing a tinted circle behind those
 * already selected.
 */
#include "chat/screens/actions/reaction_picker.h"

#include "chat/screens/bubble/bubble_layout.h"
#include "platform/ui/font_setup.h"

#include <QtCore/QEasingCurve>
#include <QtCore/QVariantAnimation>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>

#include <algorithm>

namespace tandrell::chat::screens {
namespace {

// These belong together: the offset is half the width of 280, and the span is that width plus one
// margin of 8. Change them as a set.
constexpr int kPickerOffset = 140;
constexpr int kPickerMargin = 8;
constexpr int kPickerSpan = 288;
constexpr int kPickerWidth = 280;
constexpr int kPickerGap = 4;

}  // namespace

const QStringList& quickReactions() {
    // The heart is two code points, the second being the selector for emoji presentation. Both are
    // part of the string that is compared and emitted.
    static const QStringList emojis{
        QString::fromUcs4(U"\U0001F44D"), QString::fromUcs4(U"\u2764\uFE0F"),
        QString::fromUcs4(U"\U0001F602"), QString::fromUcs4(U"\U0001F62E"),
        QString::fromUcs4(U"\U0001F622"), QString::fromUcs4(U"\U0001F64F"),
    };
    return emojis;
}

// Centres the box on the point and keeps it inside the window. In a window 1000 by 700, the point
// (500, 300) gives left 360, top 304, right 360 and bottom 399; with x at 950, left is held at 712
// and right is 8.
ReactionPickerBox reactionPickerBox(QPoint point, QSize window) {
    ReactionPickerBox box;
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow. A window 200 wide gives left 8.
    box.left = std::clamp(point.x() - kPickerOffset, kPickerMargin,
                          std::max(kPickerMargin, window.width() - kPickerSpan));
    box.top = point.y() + kPickerGap;
    box.right = std::max(0, window.width() - box.left - kPickerWidth);
    box.bottom = std::max(0, window.height() - point.y() - 1);
    return box;
}

QStringList ownReactions(const core::models::GetChatMessagesItem& message, std::int64_t clientId) {
    QStringList out;
    for (const auto& [emoji, data] : message.reactionsMap) {
        if (reactedByClient(data, clientId)) {
            out.push_back(QString::fromStdString(emoji));
        }
    }
    return out;
}

QuickReactionButton::QuickReactionButton(QString emoji, bool selected, QColor tint, QWidget* parent)
    : QWidget(parent),
      emoji_(std::move(emoji)),
      selected_(selected),
      tint_(tint),
      animation_(new QVariantAnimation(this)) {
    setCursor(Qt::PointingHandCursor);
    setToolTip(QString());
    animation_->setDuration(static_cast<int>(kAnimation.count()));
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        scale_ = value.toDouble();
        update();
    });
}

QSize QuickReactionButton::sizeHint() const {
    // The additional 4 make up for the 2 pixels that paintEvent trims from each side of the
    // circle.
    const int side = kEmojiSize + 2 * kPadding + 4;
    return {side, side};
}

void QuickReactionButton::animateTo(double scale) {
    animation_->stop();
    // Starts from the current scale, so leaving the button halfway through its growth shrinks it
    // from there without a jump.
    animation_->setStartValue(scale_);
    animation_->setEndValue(scale);
    animation_->start();
}

void QuickReactionButton::enterEvent(QEnterEvent*) {
    animateTo(kHoverScale);
}
void QuickReactionButton::leaveEvent(QEvent*) {
    animateTo(1.0);
}
void QuickReactionButton::mousePressEvent(QMouseEvent* event) {
    // QWidget ignores a press by default and passes it to the parent; accepting it keeps the press
    // here, so the matching release arrives here too.
    event->accept();
}

void QuickReactionButton::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing outside the button cancels the choice, and other mouse buttons do nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT chosen(emoji_);
    }
}

void QuickReactionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(rect()).adjusted(2, 2, -2, -2);
    if (selected_) {
        QColor fill = tint_;
        fill.setAlphaF(0.18f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(circle);
    }
    QFont font = platform::ui::FontSetup::emojiFirst(this->font());
    // Only the glyph grows; the circle and the widget keep their size, so the neighbours do not
    // move.
    font.setPixelSize(qRound(kEmojiSize * scale_));
    painter.setFont(font);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignCenter, emoji_);
}

ReactionPickerRow::ReactionPickerRow(const QStringList& selected, QColor tint, QWidget* parent)
    : QWidget(parent) {
    setFixedWidth(kWidth);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (const QString& emoji : quickReactions()) {
        auto* button = new QuickReactionButton(emoji, selected.contains(emoji), tint, this);
        connect(button, &QuickReactionButton::chosen, this, &ReactionPickerRow::chosen);
        // Equal stretch gives the buttons equal cells, and the alignment keeps each one at its own
        // size in the middle.
        row->addWidget(button, 1, Qt::AlignCenter);
        buttons_.push_back(button);
    }
}

platform::ui::AnchoredMenu* showReactionPicker(QWidget* context, QPoint globalPoint,
                                               const QStringList& selected, QColor tint,
                                               platform::ui::MenuLook look) {
    QWidget* window = context->window();
    const ReactionPickerBox box = reactionPickerBox(window->mapFromGlobal(globalPoint), window->size());
    // The anchor is a strip one pixel high at the box's top. In the 1000-wide example it is 280
    // wide; in a window 200 wide, right is 0 and it shrinks to 192.
    const QRect anchor(box.left, box.top, std::max(1, window->width() - box.left - box.right), 1);
    auto* row = new ReactionPickerRow(selected, tint);
    look.horizontalPadding = 2 * kPickerMargin;  // the card is the row and 8 px on each side
    auto* menu = platform::ui::AnchoredMenu::openContent(context, anchor, row, look);
    // With the menu as context, the connection ends when the menu is destroyed, so the captured
    // pointer is not used after that.
    QObject::connect(row, &ReactionPickerRow::chosen, menu,
                     [menu](const QString& emoji) { menu->close(emoji); });
    return menu;
}

}  // namespace tandrell::chat::screens
