/*
 * Shows a labelled input with an icon and an error line beneath it, and checks the text against a
 * rule supplied by the screen. The check runs when validate is called, not while typing. Whether
 * the error line is hidden is the single record of failure: errorText and the border colour both
 * read it, so it has to be set before the colours are applied.
 */
#include "accounts/auth_form_field.h"

#include "accounts/screen_style.h"
#include "platform/ui/svg_icon.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tandrell::accounts {

AuthFormField::AuthFormField(const QString& label, const QString& hint, const QString& iconPath, Rule rule,
                             QWidget* parent)
    : QWidget(parent),
      iconPath_(iconPath),
      rule_(std::move(rule)),
      label_(new QLabel(label, this)),
      input_(new QLineEdit(this)),
      error_(new QLabel(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(label_);
    input_->setPlaceholderText(hint);
    input_->setFixedHeight(46);
    input_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Added with an empty icon, because the colour depends on the theme; applyColors finds the
    // action by this name and draws the icon.
    input_->addAction(QIcon(), QLineEdit::LeadingPosition)->setObjectName(QStringLiteral("leadingIcon"));
    column->addWidget(input_);
    error_->setObjectName(QStringLiteral("fieldError"));
    error_->setWordWrap(true);
    // Hidden before applyColors runs, so a new field starts with the normal border.
    error_->hide();
    column->addWidget(error_);
    applyColors();
}

QString AuthFormField::text() const {
    return input_->text();
}

void AuthFormField::setText(const QString& text) {
    // Does not run the rule: an error already on show stays until the next validate.
    input_->setText(text);
}

bool AuthFormField::validate() {
    // A field without a rule always passes. A rule returns a message to reject the text or nullopt
    // to accept it; even an empty message counts as a rejection, since has_value decides and not
    // the text.
    const std::optional<QString> message = rule_ ? rule_(input_->text()) : std::nullopt;
    error_->setText(message.value_or(QString()));
    error_->setVisible(message.has_value());
    applyColors();
    return !message;
}

std::optional<QString> AuthFormField::errorText() const {
    // isHidden reports the label's own flag. isVisible would also be false while the surrounding
    // screen is not shown, and an existing error would then be missed.
    if (error_->isHidden()) {
        return std::nullopt;
    }
    return error_->text();
}

void AuthFormField::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        applyColors();
    }
}

void AuthFormField::applyColors() {
    const ScreenColors colors = screenColors(this);
    const bool failing = !error_->isHidden();
    label_->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; font-weight: 600;")
                              .arg(cssColor(withAlpha(colors.onSurface, 0.8))));
    input_->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 10px;"
                       " padding: 0 10px; font-size: 14px; }"
                       " QLineEdit:focus { border: 1.5px solid %4; }")
            .arg(cssColor(colors.inputFill), cssColor(colors.onSurface),
                 cssColor(failing ? colors.error : withAlpha(colors.onSurface, 0.12)),
                 cssColor(colors.accent)));
    error_->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(cssColor(colors.error)));
    for (QAction* action : input_->actions()) {
        // Other actions on the input keep their own icons.
        if (action->objectName() == QStringLiteral("leadingIcon")) {
            action->setIcon(platform::ui::SvgIcon::icon(iconPath_, withAlpha(colors.onSurface, 0.55), 20));
        }
    }
}

}  // namespace tandrell::accounts
