#pragma once

#include <QtCore/QString>
#include <QtGui/QColor>

class QAbstractButton;
class QLabel;
class QLayout;
class QWidget;

namespace platform::ui {

// Icons that point along the reading direction (back arrows, chevrons): drawn from an SVG in one colour and
// mirrored while the widget is laid out right to left, also when its direction changes later (a view built
// apart and then placed in a right-to-left window). Calling again replaces the icon.
void setDirectionalIcon(QAbstractButton* button, const QString& path, QColor color, int size);
void setDirectionalPixmap(QLabel* label, const QString& path, QColor color, int size);

// Lines a label's text (rich text too) up with the reading start of the label's direction, whatever the
// direction of the text itself, also after the direction changes; `vertical` as with setAlignment.
void alignToReadingStart(QLabel* label, Qt::Alignment vertical = Qt::AlignVCenter);

// A layout's contents margins given by reading side: `start` and `end` stand on the left and the right while
// `owner` (the widget the layout lays out) reads left to right, on the right and the left while it reads
// right to left, also after its direction changes. Qt's own margins stay on the screen side they were given.
void setLogicalMargins(QLayout* layout, QWidget* owner, int start, int top, int end, int bottom);

}  // namespace platform::ui
