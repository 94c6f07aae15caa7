#pragma once

#include <QColor>
#include <QSize>
#include <QString>

class QLabel;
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

// The application logo at `size`; `forceDark` picks the variant for dark backgrounds.
QLabel* appLogo(QWidget* parent, QSize size, bool forceDark);

}  // namespace tandrell::accounts
