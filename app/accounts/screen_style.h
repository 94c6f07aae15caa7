#pragma once

#include <QColor>
#include <QString>

class QWidget;

namespace tandrell::accounts {

// The colours the signed-out screens draw with, from the theme in effect (the light theme outside any).
struct ScreenColors {
    QColor background;
    QColor surface;
    QColor onSurface;
    QColor accent;
    QColor error;
    QColor inputFill;
    bool dark = false;
};

ScreenColors screenColors(const QWidget* context);
bool isDarkTheme(const QWidget* context);
QColor withAlpha(QColor color, double alpha);
QString cssColor(const QColor& color);

}  // namespace tandrell::accounts
