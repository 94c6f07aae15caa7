#pragma once

#include <QtCore/QString>
#include <QtGui/QColor>

class QAbstractButton;
class QLabel;

namespace platform::ui {

// Icons that point along the reading direction (back arrows, chevrons): drawn from an SVG in one colour and
// mirrored while the widget is laid out right to left, also when its direction changes later (a view built
// apart and then placed in a right-to-left window). Calling again replaces the icon.
void setDirectionalIcon(QAbstractButton* button, const QString& path, QColor color, int size);
void setDirectionalPixmap(QLabel* label, const QString& path, QColor color, int size);

}  // namespace platform::ui
