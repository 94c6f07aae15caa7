/*
 * Draws a small call pill that can be dragged about inside this widget's area, and opens a menu of
 * call actions when it is clicked. The event filter on the pill tells a click from a drag; a drag
 * moves a faded picture, the ghost, and the pill itself follows only on release. The resting place
 * is held in position_, from which the pill and the menu are placed. A mask limits the widget to
 * the pill, menu and ghost, leaving the rest of the area to what lies beneath, so code that adds,
 * moves or removes one of them must call updateMask afterwards.
 */
#include "calls/views/floating_call_bubble.h"

#include "calls/views/call_view_style.h"
#include "platform/ui/language_change.h"
#include "platform/ui/svg_icon.h"
#include "shell/i18n/translations.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace tandrell::calls {

namespace {

const QColor kBubbleDark = QColor::fromRgb(0x1E, 0x1E, 0x2E);
const QColor kMenuRed = QColor::fromRgb(0xFF, 0x6B, 0x6B);
constexpr int kPillWidth = 160;
constexpr int kPillHeight = 48;

// The pill itself: green phone circle, the caller's name, the menu arrow.
class BubblePill : public QWidget {
public:
    // The pill reads opacity and menu state from the bubble while painting, so a change to either
    // shows only after the pill's update is called. The bubble is also its parent.
    BubblePill(const FloatingCallBubble* bubble, QWidget* parent) : QWidget(parent), bubble_(bubble) {
        setObjectName(QStringLiteral("FloatingCallBubblePill"));
        setFixedSize(kPillWidth, kPillHeight);
        setCursor(Qt::OpenHandCursor);
    }
    QString name;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setOpacity(bubble_->pillOpacity());
        paintPill(painter, rect(), name, bubble_->menuOpen());
    }

public:
    // Takes what it draws as arguments, because startDrag uses it to paint the same pill into a
    // pixmap, at full opacity.
    static void paintPill(QPainter& painter, const QRect& area, const QString& name, bool menuOpen) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kBubbleDark);
        painter.drawRoundedRect(QRectF(area), area.height() / 2.0, area.height() / 2.0);
        const QRect circle(area.left() + 8, area.top() + (area.height() - 32) / 2, 32, 32);
        painter.setBrush(kAcceptGreen);
        painter.drawEllipse(circle);
        // Seven pixels off each side of the 32-pixel circle leave 18, the size the icon is
        // rendered at, so it is not scaled.
        painter.drawPixmap(
            circle.adjusted(7, 7, -7, -7),
            platform::ui::SvgIcon::pixmap(QStringLiteral(":/icons/filled_phone.svg"), Qt::white, 18,
                                          painter.device()->devicePixelRatioF()));
        // QRect's right edge is the last pixel inside: 159 for a pill 160 wide, which puts the
        // arrow at 131.
        const QRect arrow(area.right() - 8 - 20, area.top() + (area.height() - 20) / 2, 20, 20);
        painter.drawPixmap(arrow, platform::ui::SvgIcon::pixmap(
                                      menuOpen ? QStringLiteral(":/icons/filled_keyboard_arrow_up.svg")
                                               : QStringLiteral(":/icons/filled_keyboard_arrow_down.svg"),
                                      Qt::white, 20, painter.device()->devicePixelRatioF()));
        const QFont font = callViewFont(13.5, QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(Qt::white);
        // The circle's last pixel is 39, so the text starts at 47 and is 131 - 39 - 12 = 80 wide.
        // It ends 4 pixels before the arrow, and a longer name is cut with an ellipsis.
        const QRect text(circle.right() + 8, area.top(), arrow.left() - circle.right() - 12, area.height());
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(font).elidedText(name, Qt::ElideRight, text.width()));
    }

private:
    const FloatingCallBubble* bubble_;
};

struct Entry {
    QString icon;
    QString text;
    bool red;
};

}  // namespace

FloatingCallBubble::FloatingCallBubble(QString callerName, bool muted, bool screenSharing, Actions actions,
                                       QWidget* parent)
    : QWidget(parent),
      callerName_(std::move(callerName)),
      muted_(muted),
      screenSharing_(screenSharing),
      actions_(std::move(actions)) {
    setObjectName(QStringLiteral("FloatingCallBubble"));
    // The mask is made of rectangles, so the corners outside the rounded pill still belong to this
    // widget; without a background of its own they do not show as a filled box.
    setAttribute(Qt::WA_NoSystemBackground);
    auto* pill = new BubblePill(this, this);
    pill->name = callerName_;
    pill_ = pill;
    pill_->installEventFilter(this);
    pill_->move(position_);
    opacityChange_ = new QVariantAnimation(this);
    opacityChange_->setDuration(static_cast<int>(kBubbleOpacityChange.count()));
    // The pill does not hold the opacity itself, so each step of the animation has to ask it to
    // repaint.
    connect(opacityChange_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        opacity_ = value.toDouble();
        pill_->update();
    });
    // Menu texts are fixed when the menu is built, so an open menu is replaced by one in the new
    // language.
    platform::ui::onLanguageChange(this, [this] {
        if (menu_) {
            closeMenu();
            openMenu();
        }
    });
    updateMask();
}

void FloatingCallBubble::setFlags(bool muted, bool screenSharing) {
    // Unchanged flags must not rebuild an open menu, which would replace the buttons under the
    // user's pointer.
    if (muted == muted_ && screenSharing == screenSharing_) {
        return;
    }
    muted_ = muted;
    screenSharing_ = screenSharing;
    if (menu_) {
        // The open menu shows the new flags; it stays open.
        closeMenu();
        openMenu();
    }
}

// The name is stored twice: the pill paints its own copy, and startDrag uses callerName_ for the
// ghost. A ghost already being dragged keeps the old name.
void FloatingCallBubble::setCallerName(const QString& name) {
    callerName_ = name;
    static_cast<BubblePill*>(pill_)->name = name;
    pill_->update();
}

QPoint FloatingCallBubble::clampedDrop(QPoint topLeft, QSize area) {
    // An area smaller than the bubble keeps it at the top-left edge rather than outside.
    const int maxX = std::max(0, area.width() - kBubbleClampWidth);
    const int maxY = std::max(0, area.height() - kBubbleClampHeight);
    return {std::clamp(topLeft.x(), 0, maxX), std::clamp(topLeft.y(), 0, maxY)};
}

QStringList FloatingCallBubble::menuTexts() const {
    QStringList texts;
    if (menu_) {
        for (const QPushButton* button : menu_->findChildren<QPushButton*>()) {
            texts << button->text();
        }
    }
    return texts;
}

QStringList FloatingCallBubble::menuIcons() const {
    QStringList icons;
    if (menu_) {
        for (const QPushButton* button : menu_->findChildren<QPushButton*>()) {
            icons << button->property("iconPath").toString();
        }
    }
    return icons;
}

// Indexes follow the order in which openMenu creates the buttons: 0 goes to the call, 1 mutes, 2
// ends the call and 3 shares the screen. Other values, or a closed menu, do nothing.
void FloatingCallBubble::triggerMenuEntry(int index) {
    if (!menu_) {
        return;
    }
    const QList<QPushButton*> buttons = menu_->findChildren<QPushButton*>();
    if (index >= 0 && index < buttons.size()) {
        buttons[index]->click();
    }
}

void FloatingCallBubble::toggleMenu() {
    if (menu_) {
        closeMenu();
    } else {
        openMenu();
    }
    // Repaints the arrow, which points up while the menu is open.
    pill_->update();
}

// Must be called with no menu open, since menu_ is overwritten and the former menu would stay as a
// child. Callers check or close first.
void FloatingCallBubble::openMenu() {
    const auto t = [this](const char* key) {
        return shell::I18nContextX::t(this, QString::fromLatin1(key));
    };
    const std::vector<Entry> entries = {
        {QStringLiteral(":/icons/filled_phone.svg"), t("goToCall"), false},
        {muted_ ? QStringLiteral(":/icons/filled_mic_off.svg") : QStringLiteral(":/icons/filled_mic.svg"),
         muted_ ? t("unmute") : t("mute"), false},
        {QStringLiteral(":/icons/filled_call_end.svg"), t("endCall"), true},
        {screenSharing_ ? QStringLiteral(":/icons/filled_stop_screen_share.svg")
                        : QStringLiteral(":/icons/filled_screen_share.svg"),
         screenSharing_ ? t("floatingCallStopScreenSharing") : t("startScreenSharing"), false},
    };
    // Paired with the entries above by index, so both lists must be changed together.
    const std::vector<std::function<void()>> actions = {actions_.goToCall, actions_.toggleMute,
                                                        actions_.endCall, actions_.toggleScreenSharing};
    auto* menu = new QWidget(this);
    menu->setObjectName(QStringLiteral("FloatingCallMenu"));
    menu->setAttribute(Qt::WA_StyledBackground);
    menu->setStyleSheet(QStringLiteral("#FloatingCallMenu { background: %1; border-radius: 12px; }"
                                       "QPushButton { color: white; background: transparent; border: none;"
                                       " text-align: left; padding: 8px 14px; }"
                                       "QPushButton:hover { background: rgba(255, 255, 255, 20); }"
                                       "QPushButton[red=\"true\"] { color: %2; }")
                            .arg(kBubbleDark.name(), kMenuRed.name()));
    auto* column = new QVBoxLayout(menu);
    column->setContentsMargins(4, 6, 4, 6);
    column->setSpacing(0);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto* button = new QPushButton(entries[i].text, menu);
        button->setProperty("iconPath", entries[i].icon);
        // The style sheet selects the warning colour by this property. It is set before the button
        // is first shown, because a later change would not be restyled by itself.
        button->setProperty("red", entries[i].red);
        button->setFont(callViewFont(14));
        button->setIcon(
            platform::ui::SvgIcon::icon(entries[i].icon, entries[i].red ? kMenuRed : Qt::white, 20));
        button->setIconSize(QSize(20, 20));
        button->setCursor(Qt::PointingHandCursor);
        const std::function<void()> action = actions[i];
        // The action is copied into the handler and runs last, after the menu has closed and the
        // arrow has been repainted. No statement touches the bubble after it, which matters if the
        // action takes the bubble away.
        connect(button, &QPushButton::clicked, this, [this, action] {
            closeMenu();
            pill_->update();
            if (action) {
                action();
            }
        });
        column->addWidget(button);
    }
    // The menu needs its final size before updateMask reads its geometry, or part of it would be
    // cut off.
    menu->adjustSize();
    menu->move(position_ + kBubbleMenuOffset);
    menu->show();
    menu_ = menu;
    updateMask();
}

void FloatingCallBubble::closeMenu() {
    if (menu_) {
        // This often runs inside a click on one of the menu's own buttons, so the menu may not be
        // deleted on the spot. It is hidden at once, and clearing menu_ makes it count as closed
        // straight away.
        menu_->hide();
        menu_->deleteLater();
        menu_ = nullptr;
    }
    updateMask();
}

// Mouse presses, moves and releases on the pill end here, whichever button caused them, so they do
// not travel on to the widgets beneath. Only the left button starts anything.
bool FloatingCallBubble::eventFilter(QObject* watched, QEvent* event) {
    if (watched != pill_) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                pressed_ = true;
                pressAt_ = mouse->globalPosition().toPoint();
                grabOffset_ = mouse->position().toPoint();
            }
            return true;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (!pressed_) {
                return true;
            }
            // Small jitters during a click must not become a drag. The distance is the sum of both
            // axes, so 6 right and 4 down count as 10. Once the drag starts, the same event also
            // moves the ghost to the pointer.
            if (!dragging() && (mouse->globalPosition().toPoint() - pressAt_).manhattanLength() >=
                                   QApplication::startDragDistance()) {
                startDrag(grabOffset_);
            }
            if (dragging()) {
                moveDrag(mouse->globalPosition().toPoint());
            }
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (!pressed_ || mouse->button() != Qt::LeftButton) {
                return true;
            }
            pressed_ = false;
            // A release that ends a drag does not toggle the menu, so an open menu stays open and
            // moves along.
            if (dragging()) {
                endDrag(mouse->globalPosition().toPoint());
            } else {
                toggleMenu();
            }
            return true;
        }
        default:
            return QWidget::eventFilter(watched, event);
    }
}

void FloatingCallBubble::startDrag(QPoint grabOffset) {
    QPixmap copy(pill_->size() * devicePixelRatioF());
    copy.setDevicePixelRatio(devicePixelRatioF());
    copy.fill(Qt::transparent);
    {
        QPainter painter(&copy);
        BubblePill::paintPill(painter, QRect(QPoint(0, 0), pill_->size()), callerName_, menuOpen());
    }
    auto* ghost = new QLabel(this);
    ghost->setObjectName(QStringLiteral("FloatingCallBubbleGhost"));
    ghost->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The finished pill is faded as one picture. Painting its parts at 0.8 directly would let the
    // dark background show through the green circle and the icons.
    QPixmap faded(copy.size());
    faded.setDevicePixelRatio(copy.devicePixelRatio());
    faded.fill(Qt::transparent);
    {
        QPainter painter(&faded);
        painter.setOpacity(0.8);
        painter.drawPixmap(0, 0, copy);
    }
    ghost->setPixmap(faded);
    ghost->resize(pill_->size());
    ghost->move(position_);
    ghost->show();
    ghost_ = ghost;
    grabOffset_ = grabOffset;
    // The pill is made transparent and not hidden, because it goes on receiving the moves and the
    // release of this drag.
    animateOpacity(0.0);  // its usual place stays empty
    updateMask();
}

void FloatingCallBubble::moveDrag(QPoint globalPos) {
    // Subtracting the grab point keeps the same spot under the pointer: at (300, 200), grabbed at
    // (20, 10), the ghost goes to (280, 190). It is not clamped until it is dropped.
    ghost_->move(mapFromGlobal(globalPos) - grabOffset_);
    updateMask();
}

void FloatingCallBubble::endDrag(QPoint globalPos) {
    const QPoint topLeft = mapFromGlobal(globalPos) - grabOffset_;
    // The ghost can be deleted at once because the release is delivered to the pill, not to it.
    // Clearing the pointer also ends the state that dragging reports.
    delete ghost_;
    ghost_ = nullptr;
    position_ = clampedDrop(topLeft, size());
    pill_->move(position_);
    if (menu_) {
        menu_->move(position_ + kBubbleMenuOffset);
    }
    animateOpacity(1.0);
    updateMask();
}

void FloatingCallBubble::animateOpacity(double target) {
    opacityChange_->stop();
    // Starts from the opacity reached so far, so a drop in the middle of fading out, at 0.4 say,
    // rises from 0.4 without a jump.
    opacityChange_->setStartValue(opacity_);
    opacityChange_->setEndValue(target);
    opacityChange_->start();
}

void FloatingCallBubble::resizeEvent(QResizeEvent*) {
    updateMask();
}

void FloatingCallBubble::updateMask() {
    // The pill, menu and ghost are direct children, so their geometries are already in this
    // widget's coordinates. The pill's place stays in the region during a drag, even while it is
    // transparent.
    QRegion region(pill_->geometry());
    if (menu_) {
        region += menu_->geometry();
    }
    if (ghost_) {
        region += ghost_->geometry();
    }
    setMask(region);
}

}  // namespace tandrell::calls
