/*
 * Shows the settings form as a router dialog and acts on the result it closes with. compactForm()
 * builds the content, using the factory stored by setCompactForm() if there is one and a simple
 * note otherwise. open() is a coroutine that waits for the dialog, so it checks its widgets again
 * afterwards.
 */
#include "shell/widgets/settings_dialog.h"

#include "platform/async/spawn.h"
#include "platform/ui/language_change.h"
#include "shell/i18n/translations.h"
#include "shell/routes/route_paths.h"
#include "shell/theme/app_colors_context.h"
#include "shell/theme/app_theme.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace tandrell::shell {

namespace {

QColor dialogBackgroundOf(const QWidget* context) {
    try {
        return AppColorsContext::appColors(context).dialogBackground;
    } catch (const MissingThemeError&) {
        return lightAppColorExtension().dialogBackground;
    }
}

platform::ui::DialogFactory& installedForm() {
    // A local static is constructed on first use, so a form can be installed at any point of
    // start-up.
    static platform::ui::DialogFactory form;
    return form;
}

}  // namespace

void SettingsDialog::setCompactForm(platform::ui::DialogFactory factory) {
    installedForm() = std::move(factory);
}

QWidget* SettingsDialog::compactForm(const platform::ui::DialogHandle& handle) {
    // Looked up for each dialog, so one that is already open keeps the form it was built with.
    if (installedForm()) {
        return installedForm()(handle);
    }
    auto* box = new QWidget;
    box->setObjectName(QString::fromLatin1(kFormName));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(24, 24, 24, 24);
    auto* text = new QLabel(box);
    text->setWordWrap(true);
    column->addWidget(text);
    auto* close = new QPushButton(box);
    // The handle is captured by value because the click comes long after this function's reference
    // has ended.
    QObject::connect(close, &QPushButton::clicked, box, [handle] { handle.close(); });
    column->addWidget(close, 0, Qt::AlignRight);
    platform::ui::onLanguageChange(box, [text, close] {
        text->setText(shell::tr(QStringLiteral("placeholderSettings")));
        close->setText(shell::tr(QStringLiteral("okButton")));
    });
    return box;
}

QCoro::Task<void> SettingsDialog::open(QPointer<QWidget> context) {
    // Both pointers are QPointers that live in the coroutine, so they read as null if the widget
    // or the router is deleted during the wait.
    QPointer<platform::ui::Router> router = context ? platform::ui::Router::of(context) : nullptr;
    if (!router) {
        co_return;
    }
    platform::ui::DialogOptions options;
    options.width = kWidth;
    options.cornerRadius = kCornerRadius;
    options.background = dialogBackgroundOf(context);
    QCoro::Task<platform::ui::Router::Result> dialog =
        router->showDialog(&SettingsDialog::compactForm, options);
    const platform::ui::Router::Result result = co_await dialog;
    // Closing without a result, or with another one such as "saved", ends here.
    if (!result || result->toString() != QLatin1String(kDeveloperOptionsResult)) {
        co_return;
    }
    if (!context || !context->isVisible() || !router) {
        co_return;  // the opener went away while the dialog was up
    }
    // The pushed page's task ends only when the page goes away; nobody waits for that.
    platform::async::spawn(router->push(paths::developerOptions), "[Settings] developer options");
}

}  // namespace tandrell::shell
