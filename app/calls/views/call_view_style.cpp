/*
 * Supplies the fonts and theme colours of the call views, looking colours up at the time of the
 * call, so a view must ask again after a theme change.
 */
#include "calls/views/call_view_style.h"

#include "shell/theme/app_colors_context.h"

namespace tandrell::calls {

QFont callViewFont(double pixelSize, QFont::Weight weight) {
    QFont font;
    font.setFamilies({QStringLiteral("Roboto"), font.family()});
    // A size of 28 pixels becomes 21 points.
    font.setPointSizeF(pixelSize * 0.75);  // logical pixels at 96 dpi
    font.setWeight(weight);
    return font;
}

QFont callViewMonoFont() {
    QFont font;
    font.setFamilies(
        {QStringLiteral("Roboto Mono"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    return font;
}

QColor callPageColor(const QWidget* context) {
    const shell::ColorScheme& scheme = shell::AppColorsContext::themeOrLight(context).colorScheme;
    // An invalid colour is how a scheme shows that it has no container colour.
    return scheme.primaryContainer.isValid() ? scheme.primaryContainer : scheme.primary;
}

QColor onCallPageColor(const QWidget* context) {
    return shell::AppColorsContext::themeOrLight(context).colorScheme.onPrimary;
}

}  // namespace tandrell::calls
