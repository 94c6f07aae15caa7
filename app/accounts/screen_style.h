#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace tandrell::shell {
class ConditionalLoader;
}  // namespace tandrell::shell

namespace tandrell::accounts {

// The colours the signed-out screens draw with, from the theme in effect (the light theme outside any).
struct ScreenColors {
    QColor background;
    QColor surface;
    QColor onSurface;
    QColor accent;
    QColor error;
    QColor inputFill;
    QColor textPrimary;
    QColor textSecondary;
    QColor inactiveItem;
    QColor onAccent;
    QColor onHeader;
    bool dark = false;
};

ScreenColors screenColors(const QWidget* context);
bool isDarkTheme(const QWidget* context);
QColor withAlpha(QColor color, double alpha);
QString cssColor(const QColor& color);

// The markup of a text that acts as one link.
QString linkText(const QString& html);
// A label whose text (set with linkText) acts as one link.
QLabel* linkLabel(QWidget* parent);
// `text`, escaped, in a colour, with more style when given.
QString colorSpan(const QString& text, const QColor& color, const QString& extra = {});

// A centred footer line: a prompt and a link after it, named for tests and found again through the pointers.
QWidget* promptFooter(QWidget* parent, QLabel** prompt, QLabel** link, const QString& promptName,
                      const QString& linkName);

// A full-width button whose label turns into the white spinner while busy.
struct LoaderButton {
    QPushButton* button = nullptr;
    QLabel* label = nullptr;
    shell::ConditionalLoader* loader = nullptr;
};
struct LoaderButtonStyle {
    int height = 50;
    QColor background;
    QColor disabledBackground;
    int labelPixelSize = 15;
};
LoaderButton makeLoaderButton(QWidget* parent, const LoaderButtonStyle& style);
void styleLoaderButton(const LoaderButton& button, const LoaderButtonStyle& style);

}  // namespace tandrell::accounts
