/*
 * Shows a menu as a clear widget laid over a whole window, with a card on it that holds either
 * painted rows or a content widget. The static open functions create it, fill and size the card,
 * and only then place it beside an anchor given in window coordinates. Rows are not widgets: an
 * event filter on the card paints them and maps mouse positions to row indexes, while keys go to
 * the covering widget, which takes the focus. Choosing a row, pressing outside and Escape all end
 * in close().
 */
#include "platform/ui/anchored_menu.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace platform::ui {
namespace {

constexpr int kIconGap = 12;
constexpr int kDividerHeight = 16;
constexpr int kShadowSpread = 4;
// Name of the window property that records the open menu, through which current() finds it from
// any widget in that window.
constexpr const char* kMenuProperty = "platform_ui_anchored_menu";

int entryHeight(const MenuEntry& entry, const MenuLook& look) {
    return entry.divider ? kDividerHeight : look.rowHeight;
}

// Shared by rowsSize() and paintCard(), so that labels are measured in the font they are drawn in.
QFont rowFont(const QWidget* widget, const MenuLook& look) {
    QFont font = widget->font();
    font.setPixelSize(look.fontPixelSize);
    return font;
}

}  // namespace

MenuEntry MenuEntry::row(QString value, QString label, QIcon icon, bool destructive) {
    MenuEntry entry;
    entry.value = std::move(value);
    entry.label = std::move(label);
    entry.icon = std::move(icon);
    entry.destructive = destructive;
    return entry;
}

MenuEntry MenuEntry::separator() {
    MenuEntry entry;
    entry.divider = true;
    return entry;
}

// Icon, divider and highlight are the text colour at lower opacity, so they follow light and dark
// palettes alike. Fields not set here keep their defaults.
MenuLook MenuLook::fromPalette(const QPalette& palette) {
    MenuLook look;
    look.background = palette.color(QPalette::Base);
    look.text = palette.color(QPalette::Text);
    look.icon = palette.color(QPalette::Text);
    look.icon.setAlphaF(0.7f);
    look.divider = palette.color(QPalette::Text);
    look.divider.setAlphaF(0.12f);
    look.highlight = palette.color(QPalette::Text);
    look.highlight.setAlphaF(0.08f);
    return look;
}

AnchoredMenu::AnchoredMenu(QWidget* window, QRect anchor, MenuLook look)
    : QWidget(window), window_(window), anchor_(anchor), look_(look), card_(new QWidget(this)) {
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves arrive only while a button is down and the highlight would not
    // follow the pointer.
    card_->setMouseTracking(true);
    card_->setAttribute(Qt::WA_Hover);
    card_->installEventFilter(this);
    // The window is watched for resizing, since a child widget does not grow with its parent by
    // itself.
    window->installEventFilter(this);
    window->setProperty(kMenuProperty, QVariant::fromValue<QObject*>(this));
    setGeometry(window->rect());
}

AnchoredMenu* AnchoredMenu::create(QWidget* context, QRect anchor, MenuLook look) {
    QWidget* window = context->window();
    // One menu per window: the earlier one is closed, and reports that it finished, before the new
    // one records itself in the window's property.
    if (auto* open = current(window)) {
        open->close();
    }
    auto* menu = new AnchoredMenu(window, anchor, look);
    // It lies over the whole window, but reads like what opened it: the window itself may hold an application
    // root of another direction.
    menu->setLayoutDirection(context->layoutDirection());
    return menu;
}

AnchoredMenu* AnchoredMenu::open(QWidget* context, QRect anchor, QList<MenuEntry> entries, MenuLook look) {
    auto* menu = create(context, anchor, look);
    // Filling the card sets its size, which place() needs to choose the position, so the order
    // matters.
    menu->setRows(std::move(entries));
    menu->place();
    return menu;
}

AnchoredMenu* AnchoredMenu::openAt(QWidget* context, QPoint globalPoint, QList<MenuEntry> entries,
                                   MenuLook look) {
    return open(context, anchorAtGlobal(context, globalPoint), std::move(entries), look);
}

AnchoredMenu* AnchoredMenu::openUnder(QWidget* anchor, QList<MenuEntry> entries, MenuLook look) {
    // The anchor is a strip one pixel high just below the widget and as wide as it, so the card
    // can line up with either of the widget's side edges.
    const QPoint topLeft = anchor->mapTo(anchor->window(), QPoint(0, anchor->height()));
    return open(anchor, QRect(topLeft, QSize(anchor->width(), 1)), std::move(entries), look);
}

AnchoredMenu* AnchoredMenu::openContent(QWidget* context, QRect anchor, QWidget* content, MenuLook look) {
    auto* menu = create(context, anchor, look);
    menu->setContent(content);
    menu->place();
    return menu;
}

QRect AnchoredMenu::anchorAtGlobal(const QWidget* context, QPoint globalPoint) {
    return QRect(context->window()->mapFromGlobal(globalPoint), QSize(1, 1));
}

// The card grows towards the side with more room. In a window 1000 wide, an anchor at 700 with
// width 100 has 700 before it and 200 after it, so the right edges line up: a card 240 wide gets x
// = 800 - 240 = 560 before clamping. With equal room the layout direction decides.
QPoint AnchoredMenu::placement(QRect anchor, QSize card, QSize window, Qt::LayoutDirection direction) {
    const int before = anchor.left();
    const int after = window.width() - (anchor.left() + anchor.width());
    bool alignEnd = before > after;
    if (before == after) {
        alignEnd = direction == Qt::RightToLeft;
    }
    int x = alignEnd ? anchor.left() + anchor.width() - card.width() : anchor.left();
    int y = anchor.top();
    // std::clamp needs an upper bound no lower than the lower one. A card too big for the window
    // therefore starts at the margin and runs over the right or bottom edge.
    const int maxX = std::max(kEdgeMargin, window.width() - kEdgeMargin - card.width());
    const int maxY = std::max(kEdgeMargin, window.height() - kEdgeMargin - card.height());
    x = std::clamp(x, kEdgeMargin, maxX);
    y = std::clamp(y, kEdgeMargin, maxY);
    return {x, y};
}

AnchoredMenu* AnchoredMenu::current(const QWidget* context) {
    if (context == nullptr) {
        return nullptr;
    }
    // An unset property yields a null pointer, which the cast passes on as "no menu".
    const QVariant held = context->window()->property(kMenuProperty);
    return qobject_cast<AnchoredMenu*>(held.value<QObject*>());
}

void AnchoredMenu::setRows(QList<MenuEntry> entries) {
    entries_ = std::move(entries);
    card_->resize(rowsSize());
}

void AnchoredMenu::setContent(QWidget* content) {
    content_ = content;
    auto* layout = new QVBoxLayout(card_);
    layout->setContentsMargins(look_.horizontalPadding / 2, look_.verticalPadding,
                               look_.horizontalPadding / 2, look_.verticalPadding);
    // Adding the content to the layout makes it a child of the card, so it is deleted together
    // with the menu.
    layout->addWidget(content);
    card_->resize(card_->sizeHint());
}

QSize AnchoredMenu::rowsSize() const {
    const QFontMetrics metrics(rowFont(this, look_));
    int width = look_.minWidth;
    int height = 2 * look_.verticalPadding;
    for (const MenuEntry& entry : entries_) {
        height += entryHeight(entry, look_);
        if (!entry.divider) {
            const int iconPart = entry.icon.isNull() ? 0 : look_.iconSize + kIconGap;
            // Horizontal padding counts three times: once on each side, and once more as slack
            // beyond the label.
            width = std::max(width, 2 * look_.horizontalPadding + iconPart +
                                        metrics.horizontalAdvance(entry.label) + look_.horizontalPadding);
        }
    }
    return {width, height};
}

// Runs on opening and again whenever the window is resized, each time from the anchor stored at
// creation. The covering widget is resized first because the card is placed within its size.
void AnchoredMenu::place() {
    if (window_ == nullptr) {
        return;
    }
    setGeometry(window_->rect());
    card_->move(placement(anchor_, card_->size(), size(), layoutDirection()));
    raise();
    show();
    setFocus(Qt::PopupFocusReason);
    update();
}

// Rows are stacked from the top padding down, in card coordinates and over the card's full width.
// With a padding of 8 and rows of 40, the entry after a row and a divider starts at 8 + 40 + 16 =
// 64.
QRect AnchoredMenu::rowRect(int index) const {
    if (index < 0 || index >= entries_.size()) {
        return {};
    }
    int y = look_.verticalPadding;
    for (int i = 0; i < index; ++i) {
        y += entryHeight(entries_[i], look_);
    }
    return QRect(0, y, card_->width(), entryHeight(entries_[index], look_));
}

QColor AnchoredMenu::rowColor(int index) const {
    if (index < 0 || index >= entries_.size()) {
        return {};
    }
    return entries_[index].destructive ? look_.destructive : look_.text;
}

// Dividers and the padding above and below the rows give -1, so they can be neither highlighted
// nor chosen.
int AnchoredMenu::rowAt(QPoint cardPoint) const {
    for (int i = 0; i < entries_.size(); ++i) {
        if (!entries_[i].divider && rowRect(i).contains(cardPoint)) {
            return i;
        }
    }
    return -1;
}

void AnchoredMenu::close(const QString& value) {
    if (done_) {
        return;
    }
    // Set before anything else, so that a second call, even one made from a finished handler, does
    // nothing and the signal goes out once.
    done_ = true;
    if (window_ != nullptr) {
        window_->removeEventFilter(this);
        // The property is cleared only while it still names this menu, so the record of a newer
        // one is left alone.
        if (current(window_) == this) {
            window_->setProperty(kMenuProperty, QVariant());
        }
    }
    hide();
    // Deletion is deferred because close() is called from the menu's own event handlers, which
    // still touch members afterwards.
    deleteLater();
    Q_EMIT finished(value);
}

void AnchoredMenu::moveHighlight(int step) {
    const int count = static_cast<int>(entries_.size());
    if (count == 0) {
        return;
    }
    int index = highlighted_;
    for (int tries = 0; tries < count; ++tries) {
        // With nothing highlighted, the walk starts at the first or last entry, depending on the
        // direction. Adding count keeps the remainder from going negative: from index 0 of 3, a
        // step of -1 gives (0 - 1 + 3) % 3 = 2. Dividers are skipped, and the bound on tries ends
        // the loop when there is nothing else.
        index = index < 0 ? (step > 0 ? 0 : count - 1) : (index + step + count) % count;
        if (!entries_[index].divider) {
            highlighted_ = index;
            card_->update();
            return;
        }
    }
}

void AnchoredMenu::highlightEdge(bool first) {
    // Clearing the highlight makes moveHighlight() begin at the chosen end and walk inwards past
    // any divider there.
    highlighted_ = -1;
    moveHighlight(first ? 1 : -1);
}

void AnchoredMenu::paintCard() {
    QPainter painter(card_);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(card_->rect()), look_.cornerRadius, look_.cornerRadius);
    painter.fillPath(path, look_.background);
    // Row highlights are plain rectangles as wide as the card; the clip keeps them inside its
    // rounded corners.
    painter.setClipPath(path);
    painter.setFont(rowFont(this, look_));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < entries_.size(); ++i) {
        const MenuEntry& entry = entries_[i];
        const QRect rect = rowRect(i);
        if (entry.divider) {
            painter.fillRect(QRect(0, rect.center().y(), rect.width(), 1), look_.divider);
            continue;
        }
        if (i == highlighted_) {
            painter.fillRect(rect, look_.highlight);
        }
        QRect inner = rect.adjusted(look_.horizontalPadding, 0, -look_.horizontalPadding, 0);
        const QColor color = rowColor(i);
        if (!entry.icon.isNull()) {
            const int size = look_.iconSize;
            // QRect::right() is the last pixel inside, hence the + 1: for an inner rectangle
            // covering 0 to 99 and an icon of 24, x is 76 and the icon covers 76 to 99.
            const int x = rtl ? inner.right() - size + 1 : inner.left();
            const QRect iconRect(x, rect.top() + (rect.height() - size) / 2, size, size);
            const QColor iconColor = entry.destructive ? look_.destructive : look_.icon;
            QPixmap pixmap = entry.icon.pixmap(QSize(size, size), card_->devicePixelRatioF());
            QPainter tint(&pixmap);
            // SourceIn keeps the icon's alpha and replaces its colours, so an icon of any colour
            // takes the look's tint.
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(pixmap.rect(), iconColor);
            // Painting on the pixmap has to end before the pixmap itself is drawn.
            tint.end();
            painter.drawPixmap(iconRect, pixmap);
            // Takes the icon and its gap off the side where the icon stands, leaving the rest for
            // the label.
            inner =
                rtl ? inner.adjusted(0, 0, -(size + kIconGap), 0) : inner.adjusted(size + kIconGap, 0, 0, 0);
        }
        painter.setPen(color);
        painter.drawText(inner,
                         Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextSingleLine,
                         entry.label);
    }
}

bool AnchoredMenu::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Resize) {
        place();
        // Returning false lets the window handle its own resize as usual.
        return false;
    }
    if (watched != card_) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
        case QEvent::Paint:
            paintCard();
            // The card is painted completely here, so its own paint handler is kept from running.
            return true;
        case QEvent::MouseMove: {
            const int row = rowAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            if (row != highlighted_) {
                highlighted_ = row;
                card_->update();
            }
            return true;
        }
        case QEvent::Leave:
            // Otherwise the last row would stay highlighted once the pointer has left the card.
            highlighted_ = -1;
            card_->update();
            return false;
        case QEvent::MouseButtonPress:
            pressedRow_ = rowAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            // Consuming the press matters: passed on, it would reach the parent's
            // mousePressEvent(), which closes the menu.
            return true;
        case QEvent::MouseButtonRelease: {
            const int row = rowAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            // A row is chosen only if press and release fall on the same one, so sliding off
            // before letting go cancels the choice.
            if (row >= 0 && row == pressedRow_) {
                close(entries_[row].value);
            }
            pressedRow_ = -1;
            return true;
        }
        default:
            return QWidget::eventFilter(watched, event);
    }
}

void AnchoredMenu::mousePressEvent(QMouseEvent* event) {
    // A press outside the card closes the menu and goes no further.
    event->accept();
    close();
}

void AnchoredMenu::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            close();
            break;
        case Qt::Key_Down:
            moveHighlight(1);
            break;
        case Qt::Key_Up:
            moveHighlight(-1);
            break;
        case Qt::Key_Home:
            highlightEdge(true);
            break;
        case Qt::Key_End:
            highlightEdge(false);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // With nothing highlighted the key is still accepted but has no effect, and the menu
            // stays open.
            if (highlighted_ >= 0) {
                close(entries_[highlighted_].value);
            }
            break;
        default:
            QWidget::keyPressEvent(event);
            // Returns without accepting, so the base class decides whether an unknown key travels
            // on to the parent.
            return;
    }
    event->accept();
}

bool AnchoredMenu::focusNextPrevChild(bool next) {
    // A content widget may hold fields and buttons of its own, so Tab keeps its normal meaning
    // there.
    if (content_ != nullptr) {
        return QWidget::focusNextPrevChild(next);
    }
    // Tab walks the rows and never leaves the menu.
    moveHighlight(next ? 1 : -1);
    return true;
}

void AnchoredMenu::paintEvent(QPaintEvent*) {
    // A soft shadow under the card; the rest of the catcher stays clear.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Shifted down by two pixels, so that the shadow shows more below the card than above it.
    const QRectF card = QRectF(card_->geometry()).translated(0, 2);
    // The shadow is built from overlapping, nearly clear rectangles. A point just outside the
    // card's shifted outline is covered by all four and one four pixels out only by the last, so
    // the shade fades outwards.
    for (int spread = 1; spread <= kShadowSpread; ++spread) {
        painter.setBrush(QColor(0, 0, 0, 10));
        painter.drawRoundedRect(card.adjusted(-spread, -spread, spread, spread), look_.cornerRadius + spread,
                                look_.cornerRadius + spread);
    }
}

}  // namespace platform::ui
