/*
 * Builds the confirmation widget and awaits its outcome. show opens it through the router and
 * suspends until it closes; meanwhile a press of the confirm button reaches the onConfirm callback
 * through the confirmed signal. Confirming does not close the dialog by itself: the callback can
 * do that through handle(), and can call setBusy to lock the buttons while its work runs. Widget
 * texts are written only in retranslate, so a language change and a change of the busy state share
 * one path.
 */
#include "root/settings/confirmation_dialog.h"

#include "platform/ui/circular_spinner.h"
#include "platform/ui/language_change.h"
#include "root/settings/dialog_parts.h"
#include "shell/i18n/translations.h"
#include "shell/theme/app_colors_context.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace tandrell::shell {

ConfirmationDialog::ConfirmationDialog(ConfirmationTexts texts, QColor danger,
                                       platform::ui::DialogHandle handle, const AppTheme& theme,
                                       QWidget* parent)
    : QWidget(parent), texts_(std::move(texts)), handle_(handle) {
    setObjectName(QStringLiteral("ConfirmationDialog"));
    QVBoxLayout* column = dialogColumn(this);
    title_ = dialogTitle(theme, this, column);
    text_ = dialogNote(theme.colors.dialogText, 14, this);
    column->addWidget(text_);
    column->addSpacing(8);
    const DialogButtons buttons = dialogButtons(this, column, QStringLiteral("ConfirmationConfirm"));
    cancel_ = buttons.cancel;
    cancel_->setObjectName(QStringLiteral("ConfirmationCancel"));
    confirm_ = buttons.action;
    // Keeps the button from collapsing when the busy state empties its text.
    confirm_->setMinimumWidth(96);
    // The disabled background is the danger colour at alpha 140 of 255, about 55 percent.
    confirm_->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                       "border-radius: 8px; padding: 8px 16px; font-weight: 600; }"
                       "QPushButton:disabled { background: %2; }")
            .arg(cssColor(danger), cssColor(QColor(danger.red(), danger.green(), danger.blue(), 140))));
    // The layout sits inside the button, so the spinner appears centred where the text was.
    auto* inside = new QHBoxLayout(confirm_);
    inside->setContentsMargins(0, 0, 0, 0);
    spinner_ = new platform::ui::CircularSpinner(Qt::white, 2.0, 16, confirm_);
    spinner_->hide();
    inside->addWidget(spinner_, 0, Qt::AlignCenter);
    connect(cancel_, &QPushButton::clicked, this, [this] { handle_.close(); });
    connect(confirm_, &QPushButton::clicked, this, [this] {
        if (!busy_) {
            Q_EMIT confirmed();
        }
    });
    platform::ui::onLanguageChange(this, [this] { retranslate(); });
}

void ConfirmationDialog::retranslate() {
    const auto text = [this](const QString& key) {
        return texts_.translated ? I18nContextX::t(this, key) : key;
    };
    title_->setText(text(texts_.titleKey));
    text_->setText(text(texts_.textKey));
    cancel_->setText(I18nContextX::t(this, QStringLiteral("cancelButton")));
    confirm_->setText(busy_ ? QString() : text(texts_.confirmKey));
}

void ConfirmationDialog::setBusy(bool busy) {
    // Must be set before retranslate, which reads it to choose between the confirm text and an
    // empty label.
    busy_ = busy;
    cancel_->setEnabled(!busy);
    confirm_->setEnabled(!busy);
    spinner_->setVisible(busy);
    retranslate();
}

QCoro::Task<bool> ConfirmationDialog::show(QPointer<platform::ui::Router> router, AppTheme theme,
                                           ConfirmationTexts texts, QColor danger, bool dismissible,
                                           std::function<void(ConfirmationDialog*)> onConfirm) {
    if (!router) {
        co_return false;
    }
    QCoro::Task<platform::ui::Router::Result> dialog = router->showDialog(
        [texts, danger, onConfirm, theme](const platform::ui::DialogHandle& handle) -> QWidget* {
            auto* confirmation = new ConfirmationDialog(texts, danger, handle, theme);
            // The dialog is also the connection's context, so the raw pointer in the lambda is not
            // used after the dialog is destroyed.
            QObject::connect(confirmation, &ConfirmationDialog::confirmed, confirmation,
                             [confirmation, onConfirm] { onConfirm(confirmation); });
            return confirmation;
        },
        dialogOptions(theme, dismissible, kWidth));
    const platform::ui::Router::Result result = co_await dialog;
    // A missing result gives false, and so does a value of another type: an int 1 is rejected
    // although toBool would accept it.
    co_return result && result->typeId() == QMetaType::Bool && result->toBool();
}

}  // namespace tandrell::shell
