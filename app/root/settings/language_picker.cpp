/*
 * Lets the user pick the app's language from a list in a dialog. show() finds the router of the
 * calling view, has it build the picker and waits for the dialog. The picker fills its list from
 * supportedLocaleList(), marks the current locale and scrolls to it; a click writes the locale of
 * that row to the configuration cubit and closes the dialog. Rows and entries share their index,
 * so the list must keep the order of supportedLocaleList().
 */
#include "root/settings/language_picker.h"

#include "platform/ui/language_change.h"
#include "platform/ui/router.h"
#include "platform/ui/svg_icon.h"
#include "root/settings/dialog_parts.h"
#include "root/settings/locale_display.h"
#include "shell/config/app_configuration_cubit.h"
#include "shell/i18n/supported_locales.h"
#include "shell/i18n/translations.h"
#include "shell/theme/app_colors_context.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QVBoxLayout>

namespace tandrell::shell {

LanguagePicker::LanguagePicker(AppConfigurationCubit& configuration, const platform::ui::DialogHandle& handle,
                               const AppTheme& theme, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("LanguagePicker"));
    QVBoxLayout* column = dialogColumn(this);
    title_ = dialogTitle(theme, this, column);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("LanguagePickerList"));
    list_->setFixedSize(kListWidth, kListHeight);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setStyleSheet(QStringLiteral("QListWidget { background: transparent; color: %1; font-size: 14px; }"
                                        "QListWidget::item { padding: 8px 4px; }")
                             .arg(cssColor(theme.colors.dialogText)));
    const std::optional<std::size_t> current = supportedLocaleIndex(configuration.state().appLocale());
    const QIcon check =
        platform::ui::SvgIcon::icon(QStringLiteral(":/icons/filled_check.svg"), theme.colors.accent, 18);
    const std::vector<LocaleElement>& locales = supportedLocaleList();
    for (std::size_t i = 0; i < locales.size(); ++i) {
        auto* item = new QListWidgetItem(locales[i].name, list_);
        if (current && *current == i) {
            QFont font = item->font();
            font.setWeight(QFont::DemiBold);
            item->setFont(font);
            item->setIcon(check);
            marked_ = static_cast<int>(i);
        }
    }
    // marked_ stays empty when no entry matches the current locale; then no row has a check mark
    // and the list is not scrolled.
    if (marked_) {
        list_->scrollToItem(list_->item(*marked_), QAbstractItemView::PositionAtCenter);
    }
    column->addWidget(list_);
    AppConfigurationCubit* holder = &configuration;
    // The handle is copied into the lambda, since the constructor gets only a reference to it.
    // Closing comes last, so nothing here touches the picker after that.
    connect(list_, &QListWidget::itemClicked, this, [this, holder, handle](QListWidgetItem* item) {
        holder->updateLocale(
            appLocaleOf(supportedLocaleList()[static_cast<std::size_t>(list_->row(item))].locale));
        handle.close();
    });
    // Of the texts here only the title follows a language change; the rows keep the entries' own
    // names.
    platform::ui::onLanguageChange(
        this, [this] { title_->setText(I18nContextX::t(this, QStringLiteral("language"))); });
}

QCoro::Task<void> LanguagePicker::show(QPointer<QWidget> context, AppConfigurationCubit& configuration) {
    const DialogHost host = dialogHostOf(context);
    if (!host.router) {
        co_return;
    }
    const AppTheme& theme = host.theme;
    AppConfigurationCubit* holder = &configuration;
    // The builder captures the theme by value and the cubit by pointer, so the cubit must outlive
    // the dialog.
    QCoro::Task<platform::ui::Router::Result> dialog = host.router->showDialog(
        [holder, theme](const platform::ui::DialogHandle& handle) -> QWidget* {
            return new LanguagePicker(*holder, handle, theme);
        },
        dialogOptions(theme, true, 0));
    co_await dialog;
}

}  // namespace tandrell::shell
