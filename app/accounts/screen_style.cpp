#include "accounts/screen_style.h"

#include "shell/theme/app_colors_context.h"
#include "shell/theme/app_theme.h"

namespace tandrell::accounts {

namespace {

const shell::AppTheme& themeOf(const QWidget* context) {
    try {
        return shell::AppColorsContext::theme(context);
    } catch (const shell::MissingThemeError&) {
        return shell::lightTheme();
    }
}

}  // namespace

ScreenColors screenColors(const QWidget* context) {
    const shell::AppTheme& theme = themeOf(context);
    ScreenColors colors;
    colors.background = theme.colors.background;
    colors.surface = theme.colorScheme.surface;
    colors.onSurface = theme.colorScheme.onSurface;
    colors.accent = theme.colors.accent;
    colors.error = theme.colorScheme.error;
    colors.inputFill = theme.colors.inputFill;
    colors.dark = theme.isDark();
    return colors;
}

bool isDarkTheme(const QWidget* context) {
    return themeOf(context).isDark();
}

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

QString cssColor(const QColor& color) {
    return shell::cssColor(color);
}

}  // namespace tandrell::accounts
