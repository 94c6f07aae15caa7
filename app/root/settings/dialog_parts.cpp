/*
 * Supplies the building blocks that settings dialogs are assembled from, so they share margins,
 * text styles and button behaviour. A dialog calls dialogColumn first, since the title and the
 * button row are appended to the column it returns, and dialogButtons last, so the row ends up at
 * the bottom. Labels and buttons are created without text, which the dialog sets itself.
 */
#include "root/settings/dialog_parts.h"

#include "platform/ui/plain_label.h"
#include "shell/theme/app_colors_context.h"

#include <QtGui/QKeySequence>
#include <QtGui/QShortcut>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace tandrell::shell {

// Installs the layout on the dialog, so call it once: a widget accepts no second layout while it
// has one.
QVBoxLayout* dialogColumn(QWidget* dialog) {
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(8);
    return column;
}

QLabel* dialogTitle(const AppTheme& theme, QWidget* dialog, QVBoxLayout* column) {
    auto* title = new platform::ui::PlainLabel(dialog);
    title->setObjectName(QStringLiteral("DialogTitle"));
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("font-size: %1px; font-weight: %2; color: %3;")
                             .arg(theme.dialog.titlePixelSize)
                             .arg(theme.dialog.titleWeight)
                             .arg(cssColor(theme.colors.dialogText)));
    column->addWidget(title);
    column->addSpacing(8);
    return title;
}

// Unlike the title, the note is not added to a column; the caller places it, and can so put a
// field between two notes.
QLabel* dialogNote(QColor color, int pixelSize, QWidget* dialog) {
    auto* note = new platform::ui::PlainLabel(dialog);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("font-size: %1px; color: %2;").arg(pixelSize).arg(cssColor(color)));
    return note;
}

// Only Escape is connected here. The caller connects both buttons' clicks, and whatever it
// connects to cancel then runs for Escape too.
DialogButtons dialogButtons(QWidget* dialog, QVBoxLayout* column, const QString& actionName) {
    auto* row = new QHBoxLayout;
    // The leading stretch pushes both buttons to the row's end.
    row->addStretch();
    DialogButtons buttons{new QPushButton(dialog), new QPushButton(dialog)};
    // The theme's text and raised buttons: a flat button on its own would take the raised buttons' white
    // text.
    buttons.cancel->setProperty("appButton", QStringLiteral("text"));
    buttons.cancel->setCursor(Qt::PointingHandCursor);
    buttons.action->setProperty("appButton", QStringLiteral("raised"));
    buttons.action->setObjectName(actionName);
    buttons.action->setCursor(Qt::PointingHandCursor);
    // Escape does what cancel does, and nothing while cancel is disabled.
    auto* escape =
        new QShortcut(QKeySequence(Qt::Key_Escape), dialog, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    QObject::connect(escape, &QShortcut::activated, buttons.cancel, &QPushButton::click);
    row->addWidget(buttons.cancel);
    row->addWidget(buttons.action);
    column->addSpacing(8);
    column->addLayout(row);
    return buttons;
}

platform::ui::DialogOptions dialogOptions(const AppTheme& theme, bool dismissible, int width) {
    platform::ui::DialogOptions options;
    options.dismissible = dismissible;
    options.width = width;
    options.cornerRadius = 16;
    options.background = theme.colors.dialogBackground;
    return options;
}

// A null context gives a null router, which callers must test before showing anything. The theme
// is returned by value, so it can be kept after the context widget is gone.
DialogHost dialogHostOf(const QWidget* context) {
    return {context != nullptr ? platform::ui::Router::of(context) : nullptr,
            AppColorsContext::themeOrLight(context)};
}

}  // namespace tandrell::shell
