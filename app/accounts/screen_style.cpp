/*
 * Turns the theme in effect for a widget into plain colour values and builds the small styled
 * parts the signed-out screens share. Both theme queries go through one lookup with a light-theme
 * fallback, so they also work on a widget outside any theme. Colours enter style sheets and rich
 * text through cssColor. A loader button is built once and can be restyled later, because building
 * ends with the same styling call that callers can repeat.
 */
#include "accounts/screen_style.h"

#include "platform/ui/plain_label.h"
#include "platform/ui/reading_direction.h"
#include "shell/theme/app_colors_context.h"
#include "shell/theme/app_theme.h"
#include "shell/widgets/conditional_loader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace tandrell::accounts {

namespace {

const shell::AppTheme& themeOf(const QWidget* context) {
    // Just a missing theme is replaced by the light one; other exceptions pass through to the
    // caller.
    try {
        return shell::AppColorsContext::theme(context);
    } catch (const shell::MissingThemeError&) {
        return shell::lightTheme();
    }
}

}  // namespace

ScreenColors screenColors(const QWidget* context) {
    const shell::AppTheme& theme = themeOf(context);
    // The result is a snapshot: a later theme change does not reach it, so a screen has to ask
    // again.
    ScreenColors colors;
    colors.background = theme.colors.background;
    colors.surface = theme.colorScheme.surface;
    colors.onSurface = theme.colorScheme.onSurface;
    colors.accent = theme.colors.accent;
    colors.error = theme.colorScheme.error;
    colors.inputFill = theme.colors.inputFill;
    colors.textPrimary = theme.colors.textPrimary;
    colors.textSecondary = theme.colors.textSecondary;
    colors.inactiveItem = theme.colors.inactiveItem;
    colors.onAccent = theme.colors.onAccent;
    colors.onHeader = theme.colors.onHeader;
    colors.dark = theme.isDark();
    return colors;
}

bool isDarkTheme(const QWidget* context) {
    return themeOf(context).isDark();
}

QColor withAlpha(QColor color, double alpha) {
    // Replaces the alpha rather than multiplying it: a colour at 0.5 given 0.5 stays at 0.5. The
    // parameter is a copy, so the caller's colour keeps its own alpha.
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

QString cssColor(const QColor& color) {
    return shell::cssColor(color);
}

QString linkText(const QString& html) {
    // The html goes in unescaped so that it can hold spans such as those of colorSpan; plain text
    // must be escaped first. Each link reports the same target, "go", when it is activated.
    return QStringLiteral("<a href=\"go\" style=\"text-decoration: none;\">%1</a>").arg(html);
}

QLabel* linkLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setCursor(Qt::PointingHandCursor);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // The link's words may be untranslated English in a right-to-left window: still at the reading start.
    platform::ui::alignToReadingStart(label);
    return label;
}

QString colorSpan(const QString& text, const QColor& color, const QString& extra) {
    // The three values are filled in by one arg() call, so a "%1" inside the text stays as it is
    // instead of being replaced.
    return QStringLiteral("<span style=\"color: %1; %2\">%3</span>")
        .arg(cssColor(color), extra, text.toHtmlEscaped());
}

QWidget* promptFooter(QWidget* parent, QLabel** prompt, QLabel** link, const QString& promptName,
                      const QString& linkName) {
    auto* footer = new QWidget(parent);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    // Equal stretches at both ends keep the pair in the middle.
    row->addStretch();
    *prompt = new platform::ui::PlainLabel(footer);
    (*prompt)->setObjectName(promptName);
    row->addWidget(*prompt);
    *link = linkLabel(footer);
    (*link)->setObjectName(linkName);
    row->addWidget(*link);
    row->addStretch();
    return footer;
}

LoaderButton makeLoaderButton(QWidget* parent, const LoaderButtonStyle& style) {
    LoaderButton made;
    made.button = new QPushButton(parent);
    made.button->setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(made.button);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new platform::ui::PlainLabel;
    label->setLogicalAlignment(Qt::AlignCenter);
    made.label = label;
    // The label and the loader lie over the button, so both let mouse events through to it.
    made.label->setAttribute(Qt::WA_TransparentForMouseEvents);
    made.loader = new shell::ConditionalLoader(made.label, false, made.button);
    made.loader->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(made.loader);
    styleLoaderButton(made, style);
    return made;
}

// Each call replaces both style sheets whole, so repeated calls do not add up.
void styleLoaderButton(const LoaderButton& button, const LoaderButtonStyle& style) {
    button.button->setFixedHeight(style.height);
    button.button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; border: none; border-radius: 12px; }"
                       " QPushButton:disabled { background: %2; }")
            .arg(cssColor(style.background), cssColor(style.disabledBackground)));
    button.label->setStyleSheet(
        QStringLiteral("color: white; font-size: %1px; font-weight: 600; background: transparent;")
            .arg(style.labelPixelSize));
}

}  // namespace tandrell::accounts
