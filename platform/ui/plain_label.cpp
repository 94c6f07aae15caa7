/*
 * Translates a start or end alignment into an absolute left or right one and repeats this whenever
 * the layout direction changes. logical_ holds the request; QLabel's own alignment is just the
 * result, overwritten by applyAlignment.
 */
#include "platform/ui/plain_label.h"

#include <QtCore/QEvent>

namespace platform::ui {

PlainLabel::PlainLabel(QWidget* parent) : PlainLabel(QString(), parent) {}

PlainLabel::PlainLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    // Set before the text, so that markup in it is not interpreted even once.
    setTextFormat(Qt::PlainText);
    setText(text);
    applyAlignment();
}

void PlainLabel::setLogicalAlignment(Qt::Alignment alignment) {
    logical_ = alignment;
    applyAlignment();
}

void PlainLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        applyAlignment();
    }
}

void PlainLabel::applyAlignment() {
    // A label lines its text up by the text's own direction unless told an absolute side.
    const Qt::Alignment vertical = logical_ & Qt::AlignVertical_Mask;
    const Qt::Alignment horizontal = logical_ & Qt::AlignHorizontal_Mask & ~Qt::AlignAbsolute;
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    Qt::Alignment side = horizontal;
    // No horizontal flag counts as leading. In a right-to-left layout leading gives absolute right
    // and trailing absolute left; centre passes through unchanged.
    if (horizontal == Qt::AlignLeading || horizontal == 0) {
        side = Qt::AlignAbsolute | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    } else if (horizontal == Qt::AlignTrailing) {
        side = Qt::AlignAbsolute | (rightToLeft ? Qt::AlignLeft : Qt::AlignRight);
    }
    if (alignment() != (side | vertical)) {
        setAlignment(side | vertical);
    }
}

}  // namespace platform::ui
