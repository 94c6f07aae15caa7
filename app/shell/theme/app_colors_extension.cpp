/*
 * Blends and compares colour palettes, field by field. Each colour goes through lerpColor, which
 * blends its four channels separately as 8-bit values.
 */
#include "shell/theme/app_colors_extension.h"

#include <algorithm>
#include <cmath>

namespace tandrell::shell {

namespace {

// Clamping keeps a t outside 0..1 within the valid channel range: from 0 to 255, t = 0.5 gives
// 127.5, rounded to 128, and t = 1.5 gives 382.5, held at 255.
int channel(double a, double b, double t) {
    const double value = std::clamp((a + (b - a) * t) / 255.0, 0.0, 1.0);
    return static_cast<int>(std::lround(value * 255.0));
}

}  // namespace

QColor lerpColor(const QColor& a, const QColor& b, double t) {
    return QColor(channel(a.red(), b.red(), t), channel(a.green(), b.green(), t),
                  channel(a.blue(), b.blue(), t), channel(a.alpha(), b.alpha(), t));
}

AppColorsExtension AppColorsExtension::lerp(const ThemeExtension* other, double t) const {
    // The cast also yields null for a null `other`, so that case returns this palette unchanged as
    // well.
    const auto* palette = dynamic_cast<const AppColorsExtension*>(other);
    if (palette == nullptr) {
        return *this;
    }
    // A colour added to the class must be added here and in operator== too. Left out here, it
    // would come out of a blend as an invalid QColor.
    AppColorsExtension out;
    out.headerBackground = lerpColor(headerBackground, palette->headerBackground, t);
    out.onHeader = lerpColor(onHeader, palette->onHeader, t);
    out.background = lerpColor(background, palette->background, t);
    out.textPrimary = lerpColor(textPrimary, palette->textPrimary, t);
    out.inactiveItem = lerpColor(inactiveItem, palette->inactiveItem, t);
    out.inputFill = lerpColor(inputFill, palette->inputFill, t);
    out.activeItem = lerpColor(activeItem, palette->activeItem, t);
    out.accent = lerpColor(accent, palette->accent, t);
    out.textSecondary = lerpColor(textSecondary, palette->textSecondary, t);
    out.panel = lerpColor(panel, palette->panel, t);
    out.border = lerpColor(border, palette->border, t);
    out.dialogBackground = lerpColor(dialogBackground, palette->dialogBackground, t);
    out.dialogText = lerpColor(dialogText, palette->dialogText, t);
    out.onAccent = lerpColor(onAccent, palette->onAccent, t);
    return out;
}

bool AppColorsExtension::operator==(const AppColorsExtension& other) const {
    // QColor compares exactly, alpha included, so palettes that differ by one step in one channel
    // are unequal.
    return headerBackground == other.headerBackground && onHeader == other.onHeader &&
           background == other.background && textPrimary == other.textPrimary &&
           inactiveItem == other.inactiveItem && inputFill == other.inputFill &&
           activeItem == other.activeItem && accent == other.accent && textSecondary == other.textSecondary &&
           panel == other.panel && border == other.border && dialogBackground == other.dialogBackground &&
           dialogText == other.dialogText && onAccent == other.onAccent;
}

}  // namespace tandrell::shell
