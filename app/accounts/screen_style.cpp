#include "accounts/screen_style.h"

#include "shell/theme/app_colors_context.h"
#include "shell/theme/app_theme.h"

#include <QLabel>
#include <QPixmap>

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

QLabel* appLogo(QWidget* parent, QSize size, bool forceDark) {
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("AppLogo"));
    label->setFixedSize(size);
    const QPixmap image(forceDark ? QStringLiteral(":/assets/app_logo_dark.png")
                                  : QStringLiteral(":/assets/app_logo_light.png"));
    if (!image.isNull()) {
        label->setPixmap(image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    return label;
}

}  // namespace tandrell::accounts
