#pragma once

#include <QImage>
#include <QRect>
#include <QString>

namespace platform::rtc {

// A screen or a window that can be captured, as the source picker lists it.
struct DesktopSource {
    enum class Type { Screen, Window };
    Type type = Type::Screen;
    QString id;    // "screen:<index>" or "window:<id>"
    QString name;  // monitor name or window title
    QRect geometry;
    quint64 windowId = 0;  // native window id for a window
    QImage thumbnail;
};

}  // namespace platform::rtc
