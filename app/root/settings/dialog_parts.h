#pragma once

#include "platform/ui/router.h"
#include "shell/theme/app_theme.h"

#include <QtCore/QPointer>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace tandrell::shell {

// What the settings' dialogs share: their column, title, small texts and options.

// The dialog's column with its margins.
QVBoxLayout* dialogColumn(QWidget* dialog);
// The title in the theme's dialog style, added to `column`.
QLabel* dialogTitle(const AppTheme& theme, QWidget* dialog, QVBoxLayout* column);
// A line of small text in `color`.
QLabel* dialogNote(QColor color, int pixelSize, QWidget* dialog);
// The row of a flat cancel button and the action button at the column's end.
struct DialogButtons {
    QPushButton* cancel = nullptr;
    QPushButton* action = nullptr;
};
DialogButtons dialogButtons(QWidget* dialog, QVBoxLayout* column, const QString& actionName);

// Rounded corners on the theme's dialog background.
platform::ui::DialogOptions dialogOptions(const AppTheme& theme, bool dismissible, int width);

// The router and theme of the view that holds `context`; no router outside a router view.
struct DialogHost {
    QPointer<platform::ui::Router> router;
    AppTheme theme;
};
DialogHost dialogHostOf(const QWidget* context);

}  // namespace tandrell::shell
