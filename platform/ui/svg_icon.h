#pragma once

#include <QtGui/QColor>
#include <QtGui/QIcon>
#include <QtGui/QPixmap>

namespace platform::ui {

// An icon from an SVG file (or resource) drawn in one colour.
class SvgIcon {
public:
    // A null pixmap when the file cannot be read.
    static QPixmap pixmap(const QString& path, QColor color, int size, qreal devicePixelRatio = 1.0);
    static QIcon icon(const QString& path, QColor color, int size);
};

}  // namespace platform::ui
