#include "chat/screens/header/header_style.h"

#include "platform/ui/svg_icon.h"
#include "shell/theme/app_colors_context.h"

namespace tandrell::chat::screens {

HeaderColors HeaderColors::of(const QWidget* context) {
    const shell::AppTheme& theme = shell::AppColorsContext::themeOrLight(context);
    HeaderColors colors;
    const QColor& container = theme.colorScheme.primaryContainer;
    colors.background = container.isValid() ? container : theme.colorScheme.primary;
    colors.foreground = theme.colorScheme.onPrimary;
    colors.titlePixelSize = theme.appBar.titlePixelSize;
    return colors;
}

QIcon headerIcon(const char* styledName, QColor color, int size) {
    return platform::ui::SvgIcon::icon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(styledName)), color,
                                       size);
}

}  // namespace tandrell::chat::screens
