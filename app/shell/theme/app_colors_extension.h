#pragma once

#include "shell/theme/theme_extension.h"

#include <QtGui/QColor>

namespace tandrell::shell {

// The application's palette: 14 colours, one palette per theme.
class AppColorsExtension : public ThemeExtension {
public:
    QColor headerBackground;
    QColor onHeader;
    QColor background;
    QColor textPrimary;
    QColor inactiveItem;
    QColor inputFill;
    QColor activeItem;
    QColor accent;
    QColor textSecondary;
    QColor panel;
    QColor border;
    QColor dialogBackground;
    QColor dialogText;
    QColor onAccent;

    // Two roles of the chat and call views with colours of their own: the muted icon (black or white at 54 %,
    // as `inactiveItem`) and the link-preview accent (as `accent`).
    const QColor& mutedIcon() const { return inactiveItem; }
    const QColor& linkPreviewAccent() const { return accent; }

    // Channel-wise linear blend towards `other` at `t`; this palette itself when `other` is no palette.
    AppColorsExtension lerp(const ThemeExtension* other, double t) const;

    bool operator==(const AppColorsExtension& other) const;
};

// a + (b - a)·t for each of alpha, red, green and blue, clamped to 0..1.
QColor lerpColor(const QColor& a, const QColor& b, double t);

}  // namespace tandrell::shell
