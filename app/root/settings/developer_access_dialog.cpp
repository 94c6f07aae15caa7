/*
 * Asks for the developer access code in a router dialog and reports whether it was entered
 * correctly. prompt opens the dialog and suspends; inside, attempt checks the field and either
 * closes with true or shows the error and stays open. The attempted flag is shared by both, so
 * prompt can still read it when the dialog is gone and can tell a plain cancel from a cancel after
 * a wrong code.
 */
#include "root/settings/developer_access_dialog.h"

#include "platform/ui/language_change.h"
#include "root/settings/developer_access.h"
#include "root/settings/dialog_parts.h"
#include "shell/i18n/translations.h"
#include "shell/notices/ui_notification_cubit.h"

#include <QtCore/QTimer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace tandrell::shell {

DeveloperAccessDialog::DeveloperAccessDialog(std::optional<QString> code, std::shared_ptr<bool> attempted,
                                             platform::ui::DialogHandle handle, const AppTheme& theme,
                                             QWidget* parent)
    : QWidget(parent), code_(std::move(code)), attempted_(std::move(attempted)), handle_(handle) {
    setObjectName(QStringLiteral("DeveloperAccessDialog"));
    QVBoxLayout* column = dialogColumn(this);
    title_ = dialogTitle(theme, this, column);
    label_ = dialogNote(theme.colors.dialogText, 13, this);
    column->addWidget(label_);
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("DeveloperAccessCode"));
    field_->setEchoMode(QLineEdit::Password);
    // The digits hint only shapes an on-screen keyboard; it does not reject letters, so attempt
    // may see other text.
    field_->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    // Each hidden character is drawn as a bullet.
    field_->setStyleSheet(
        QStringLiteral("QLineEdit { lineedit-password-character: 8226; padding: 8px; "
                       "font-size: 15px; }"));
    column->addWidget(field_);
    helper_ = dialogNote(theme.colors.textSecondary, 12, this);
    column->addWidget(helper_);
    error_ = dialogNote(theme.colorScheme.error, 12, this);
    error_->setObjectName(QStringLiteral("DeveloperAccessError"));
    // Hidden until the first failed attempt. Nothing hides it again, so it then stays until the
    // dialog closes.
    error_->hide();
    column->addWidget(error_);
    const DialogButtons buttons = dialogButtons(this, column, QStringLiteral("DeveloperAccessUnlock"));
    cancel_ = buttons.cancel;
    unlock_ = buttons.action;
    connect(cancel_, &QPushButton::clicked, this, [this] { handle_.close(QVariant(false)); });
    connect(unlock_, &QPushButton::clicked, this, &DeveloperAccessDialog::attempt);
    connect(field_, &QLineEdit::returnPressed, this, &DeveloperAccessDialog::attempt);
    platform::ui::onLanguageChange(this, [this] { retranslate(); });
}

void DeveloperAccessDialog::retranslate() {
    title_->setText(I18nContextX::t(this, QStringLiteral("developerAccessTitle")));
    label_->setText(I18nContextX::t(this, QStringLiteral("developerAccessCodeLabel")));
    helper_->setText(I18nContextX::t(this, QStringLiteral("developerAccessCodeHelper")));
    // Set even while the label is hidden, so attempt only has to show it.
    error_->setText(I18nContextX::t(this, QStringLiteral("developerIncorrectCode")));
    cancel_->setText(I18nContextX::t(this, QStringLiteral("cancelButton")));
    unlock_->setText(I18nContextX::t(this, QStringLiteral("unlock")));
}

void DeveloperAccessDialog::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QPointer<QLineEdit> field = field_;
    // The zero timer moves the focus once control is back in the event loop, after the show event
    // has been handled.
    QTimer::singleShot(0, this, [field] {
        if (field) {
            field->setFocus();
        }
    });
}

// The flag is set before the comparison, so a successful attempt sets it too; prompt returns true
// before it looks at the flag.
void DeveloperAccessDialog::attempt() {
    *attempted_ = true;
    if (developerCodeMatches(field_->text(), code_)) {
        handle_.close(QVariant(true));
        return;
    }
    error_->show();
}

QCoro::Task<bool> DeveloperAccessDialog::prompt(QPointer<QWidget> context, std::optional<QString> code,
                                                UiNotificationCubit* notices) {
    const DialogHost host = dialogHostOf(context);
    if (!host.router) {
        co_return false;
    }
    // Refers to the host kept in this coroutine; the lambda below takes its own copy.
    const AppTheme& theme = host.theme;
    auto attempted = std::make_shared<bool>(false);
    QCoro::Task<platform::ui::Router::Result> dialog = host.router->showDialog(
        [code, attempted, theme](const platform::ui::DialogHandle& handle) -> QWidget* {
            return new DeveloperAccessDialog(code, attempted, handle, theme);
        },
        dialogOptions(theme, false, 400));
    const platform::ui::Router::Result result = co_await dialog;
    // The widget that asked may be gone after the wait. Then even a correct code gives false, and
    // no notice is sent, as its text is translated through that widget.
    if (!context) {
        co_return false;
    }
    if (result && result->typeId() == QMetaType::Bool && result->toBool()) {
        co_return true;
    }
    if (*attempted && notices != nullptr) {
        notices->notify(QStringLiteral("error"),
                        I18nContextX::t(context, QStringLiteral("developerInvalidCodeNotification")));
    }
    co_return false;
}

}  // namespace tandrell::shell
