/*
 * Shows one dialog route as a card over its parent's area and leaves closing to the router, which
 * it calls with the route's key. The constructor builds the card, lets the route entry make the
 * content and places the card; resizes and layout requests place it again. Tab moves stay among
 * the card's focusable widgets, and mouse and key presses that reach the overlay are accepted
 * there, so they don't travel on to its parent.
 */
#include "platform/ui/dialog_overlay.h"

#include "platform/ui/language_change.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>

namespace platform::ui {

namespace {

// The card paints its rounded background itself; the content sits on it.
class DialogCard : public QWidget {
public:
    DialogCard(int radius, QColor background, QWidget* parent)
        : QWidget(parent), radius_(radius), background_(background) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), radius_, radius_);
        painter.fillPath(path, background_.isValid() ? background_ : palette().color(QPalette::Base));
    }

private:
    int radius_;
    QColor background_;
};

}  // namespace

DialogOverlay::DialogOverlay(Router* router, const RouteEntry& entry, QWidget* parent)
    : QWidget(parent), router_(router), key_(entry.key), options_(entry.dialogOptions) {
    setAttribute(Qt::WA_NoSystemBackground);
    const bool whole = options_.fullWindow || options_.coverWindow;
    card_ = new DialogCard(whole ? 0 : options_.cornerRadius, options_.background, this);
    auto* layout = new QVBoxLayout(card_);
    layout->setContentsMargins(0, 0, 0, 0);
    if (entry.dialog) {
        content_ = entry.dialog(DialogHandle(router, entry.key));
    }
    // The entry may have no builder, or the builder may give null; an empty widget stands in,
    // because the layout and focusContent use content_ without a check.
    if (content_ == nullptr) {
        content_ = new QWidget;
    }
    layout->addWidget(content_);
    // placeCard measures against the overlay's own size, so the geometry has to be set before it
    // runs.
    setGeometry(parent != nullptr ? parent->rect() : QRect());
    placeCard();
}

void DialogOverlay::placeCard() {
    if (options_.fullWindow || options_.coverWindow) {
        card_->setGeometry(rect());
        return;
    }
    QSize size = card_->sizeHint();
    if (options_.width > 0) {
        // The wanted width gives way to a 24 px margin on either side: 560 in an overlay 500 wide
        // becomes 452. A content that wraps then gets its height from that narrower width.
        const int width = std::min(options_.width, std::max(0, this->width() - 2 * 24));
        size = QSize(width, card_->hasHeightForWidth() ? card_->heightForWidth(width) : size.height());
    }
    // In an overlay smaller than 48 px the bound is negative; expandedTo brings the size back to
    // zero.
    size = size.boundedTo(this->size() - QSize(48, 48)).expandedTo(QSize(0, 0));
    card_->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

void DialogOverlay::focusContent() {
    // A content that names where typing starts (its focus proxy) gets it there.
    if (QWidget* first = content_->focusProxy(); first != nullptr && first->isEnabled()) {
        content_->setFocus(Qt::OtherFocusReason);
        return;
    }
    const QList<QWidget*> focusable = focusableInCard();
    if (!focusable.isEmpty()) {
        focusable.front()->setFocus(Qt::TabFocusReason);
    } else {
        // With nothing to focus inside, the card itself takes the focus, so that Escape still
        // rises from it to keyPressEvent.
        card_->setFocusPolicy(Qt::StrongFocus);
        card_->setFocus(Qt::OtherFocusReason);
    }
}

// The order is that of the object tree, not one set with setTabOrder. isVisibleTo asks about
// visibility relative to the card, so the list is also right before the overlay is shown.
QList<QWidget*> DialogOverlay::focusableInCard() const {
    QList<QWidget*> found;
    for (QWidget* child : card_->findChildren<QWidget*>()) {
        if ((child->focusPolicy() & Qt::TabFocus) && child->isVisibleTo(card_) && child->isEnabled()) {
            found.push_back(child);
        }
    }
    return found;
}

// Returns true even when there is nowhere to go, which tells Qt the move is done and keeps the
// focus from leaving the overlay. The index wraps: among three widgets, going back from 0 gives (0
// + 2) % 3 = 2. When the focus is on none of them, either direction starts at the first.
bool DialogOverlay::focusNextPrevChild(bool next) {
    const QList<QWidget*> focusable = focusableInCard();
    if (focusable.isEmpty()) {
        return true;
    }
    qsizetype at = focusable.indexOf(QApplication::focusWidget());
    at = at < 0 ? 0 : (at + (next ? 1 : focusable.size() - 1)) % focusable.size();
    focusable[at]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool DialogOverlay::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::LayoutRequest) {
        // The content grew or shrank (a field or a message came or went): the card follows it.
        placeCard();
    }
    if (event->type() == QEvent::ParentChange) {
        // A full-window card is built before the view takes it in: its content reads its texts again under
        // the ancestors it has now (their translations), which a change of parent above it never tells it.
        announceLanguageChange(this);
    }
    return handled;
}

void DialogOverlay::paintEvent(QPaintEvent*) {
    if (options_.fullWindow) {
        return;  // the card covers everything
    }
    QPainter painter(this);
    painter.fillRect(rect(), options_.barrier.isValid() ? options_.barrier : QColor::fromRgba(kBarrierColor));
}

void DialogOverlay::mousePressEvent(QMouseEvent* event) {
    // A press on the card that no child accepts rises to here as well, so the position decides
    // whether it was outside.
    if (!card_->geometry().contains(event->position().toPoint()) && options_.dismissible) {
        router_->close(key_);
    }
    event->accept();
}

void DialogOverlay::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && options_.dismissible) {
        router_->close(key_);
    }
    event->accept();
}

void DialogOverlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeCard();
}

}  // namespace platform::ui
