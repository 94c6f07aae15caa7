#pragma once

#include "shell/theme/app_theme.h"

#include <QtCore/QString>
#include <QtGui/QPalette>

#include <cstdint>
#include <stdexcept>

class QWidget;

namespace tandrell::shell {

class MissingThemeError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// The theme in effect at a point of the view tree: installed on a root widget, found from any
// widget below it.
class AppColorsContext {
public:
    // Makes `theme`, drawn with `colors` (its own palette or a blend of both), the theme of `root`
    // and everything below it: the palette, the small style sheet and the palette lookup.
    static void install(QWidget* root, const AppTheme& theme, const AppColorsExtension& colors);
    static void install(QWidget* root, const AppTheme& theme) { install(root, theme, theme.colors); }
    // Tells `root` and every view below it, parents first, that the theme changed: each gets a
    // QEvent::PaletteChange, the one signal the views take their colours on, even where its palette
    // stayed the same.
    static void announceThemeChange(QWidget* root);

    // The palette in effect for `context`; throws MissingThemeError outside any installed theme.
    static const AppColorsExtension& appColors(const QWidget* context);
    static const AppTheme& theme(const QWidget* context);
    // The theme in effect for `context`, the light theme outside any.
    static const AppTheme& themeOrLight(const QWidget* context);
    static const AppColorsExtension& appColorsOrLight(const QWidget* context);
    // Which install the colours in effect for `context` come from, 0 outside any. The theme found
    // above a view is updated in place, so what was drawn from it is told apart by this.
    static std::uint64_t revision(const QWidget* context);

    static QPalette palette(const AppTheme& theme, const AppColorsExtension& colors);
    static QString styleSheet(const AppTheme& theme, const AppColorsExtension& colors);
};

// CSS text of a colour with its alpha, for style sheets.
QString cssColor(const QColor& color);

}  // namespace tandrell::shell
