#include "shell/theme/app_colors_context.h"

#include "platform/ui/view_scope.h"

#include <QtCore/QPointer>
#include <QtCore/QVariant>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace tandrell::shell {

namespace {

struct ThemeInEffect {
    AppTheme theme;
    AppColorsExtension colors;
    std::uint64_t revision = 0;
};

std::uint64_t lastRevision = 0;

const QString kScope = QStringLiteral("tandrellTheme");

const ThemeInEffect* scopeOf(const QWidget* context) {
    return platform::ui::ViewScope<ThemeInEffect>::find(context, kScope);
}

const char* const kHeardRevision = "_tandrell_theme_revision";

// Views are often built, and polished, before they are placed, and read the light theme then; placing
// them under a themed root changes no palette, so nothing would tell them. The first time a view is
// shown under a theme it has not heard of, it is told.
class ShownViewsHook : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            const ThemeInEffect* scope = scopeOf(static_cast<QWidget*>(watched));
            if (scope != nullptr && watched->property(kHeardRevision).toULongLong() != scope->revision) {
                watched->setProperty(kHeardRevision, QVariant::fromValue(scope->revision));
                QEvent changed(QEvent::PaletteChange);
                QCoreApplication::sendEvent(watched, &changed);
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

void watchShownViews() {
    static QPointer<ShownViewsHook> hook;
    if (!hook) {
        hook = new ShownViewsHook(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(hook);
    }
}

}  // namespace

QString cssColor(const QColor& color) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

void AppColorsContext::install(QWidget* root, const AppTheme& theme, const AppColorsExtension& colors) {
    platform::ui::ViewScope<ThemeInEffect>::provide(root, kScope,
                                                    ThemeInEffect{theme, colors, ++lastRevision});
    watchShownViews();
    // A new style sheet polishes the tree again, and polishing puts back the palette each widget had
    // when it was first polished: the colours a view set on its children would fall back to the first
    // theme's. The sheet goes first and every view hears of the theme after it.
    const QString sheet = styleSheet(theme, colors);
    if (root->styleSheet() != sheet) {
        root->setStyleSheet(sheet);
    }
    const QPalette themed = palette(theme, colors);
    // Widgets under a style sheet take their inherited colours from the application palette, not
    // from an ancestor's: the application has one window, so its palette is the theme's.
    QApplication::setPalette(themed);
    root->setPalette(themed);
    announceThemeChange(root);
    root->update();
}

void AppColorsContext::announceThemeChange(QWidget* root) {
    // Parents first: a view that restyles its children has done so before they take their colours.
    // Views may go while they are told; the pointers notice.
    QList<QPointer<QWidget>> views{root};
    for (QWidget* child : root->findChildren<QWidget*>()) {
        views.push_back(child);
    }
    for (const QPointer<QWidget>& view : views) {
        if (view) {
            QEvent changed(QEvent::PaletteChange);
            QCoreApplication::sendEvent(view, &changed);
        }
    }
}

const AppColorsExtension& AppColorsContext::appColors(const QWidget* context) {
    const ThemeInEffect* scope = scopeOf(context);
    if (scope == nullptr) {
        throw MissingThemeError("No theme with the application palette above this view");
    }
    return scope->colors;
}

const AppTheme& AppColorsContext::theme(const QWidget* context) {
    const ThemeInEffect* scope = scopeOf(context);
    if (scope == nullptr) {
        throw MissingThemeError("No theme above this view");
    }
    return scope->theme;
}

std::uint64_t AppColorsContext::revision(const QWidget* context) {
    const ThemeInEffect* scope = scopeOf(context);
    return scope != nullptr ? scope->revision : 0;
}

const AppTheme& AppColorsContext::themeOrLight(const QWidget* context) {
    const ThemeInEffect* scope = scopeOf(context);
    return scope != nullptr ? scope->theme : lightTheme();
}

const AppColorsExtension& AppColorsContext::appColorsOrLight(const QWidget* context) {
    const ThemeInEffect* scope = scopeOf(context);
    return scope != nullptr ? scope->colors : lightTheme().colors;
}

QPalette AppColorsContext::palette(const AppTheme& theme, const AppColorsExtension& colors) {
    QPalette palette;
    palette.setColor(QPalette::Window, colors.background);
    palette.setColor(QPalette::WindowText, colors.textPrimary);
    palette.setColor(QPalette::Base, theme.canvasColor);
    palette.setColor(QPalette::AlternateBase, colors.inputFill);
    palette.setColor(QPalette::Text, colors.textPrimary);
    palette.setColor(QPalette::PlaceholderText, theme.input.hintColor);
    palette.setColor(QPalette::Button, theme.raisedButton.background);
    palette.setColor(QPalette::ButtonText, theme.raisedButton.foreground);
    palette.setColor(QPalette::Highlight, colors.accent);
    palette.setColor(QPalette::HighlightedText, colors.onAccent);
    palette.setColor(QPalette::Link, colors.accent);
    palette.setColor(QPalette::ToolTipBase, theme.colorScheme.inverseSurface);
    palette.setColor(QPalette::ToolTipText, theme.colorScheme.onInverseSurface);
    palette.setColor(QPalette::BrightText, colors.onAccent);
    return palette;
}

QString AppColorsContext::styleSheet(const AppTheme& theme, const AppColorsExtension& colors) {
    const ButtonSettings& raised = theme.raisedButton;
    const ButtonSettings& text = theme.textButton;
    return QStringLiteral(
               "QPushButton[appButton=\"raised\"] { background-color: %1; color: %2; border: none;"
               " border-radius: %3px; padding: 10px 24px; font-weight: 500; }\n"
               "QPushButton[appButton=\"raised\"]:disabled { background-color: %4; }\n"
               "QPushButton[appButton=\"text\"] { background: transparent; color: %5; border: none;"
               " font-size: %6px; padding: 8px 12px; }\n"
               "QPushButton[appButton=\"text\"]:disabled { color: %15; }\n"
               "QMenu, QComboBox QAbstractItemView { background-color: %7; color: %8; }\n"
               "QLabel[appText=\"dialogTitle\"] { color: %9; font-size: %10px; font-weight: %11; }\n"
               "QLabel[appText=\"dialogContent\"] { color: %12; font-size: %13px; }\n"
               "QLabel[appText=\"secondary\"] { color: %14; }\n"
               "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; border: none; }\n")
        .arg(cssColor(raised.background), cssColor(raised.foreground), QString::number(raised.cornerRadius),
             cssColor(lerpColor(raised.background, colors.background, 0.5)), cssColor(text.foreground),
             QString::number(text.textPixelSize), cssColor(theme.dropdown.menuBackground),
             cssColor(theme.dropdown.text), cssColor(theme.dialog.titleColor))
        .arg(theme.dialog.titlePixelSize)
        .arg(theme.dialog.titleWeight)
        .arg(cssColor(theme.dialog.contentColor))
        .arg(theme.dialog.contentPixelSize)
        .arg(cssColor(colors.textSecondary))
        .arg(cssColor(lerpColor(text.foreground, colors.dialogBackground, 0.5)));
}

}  // namespace tandrell::shell
