/*
 * Shows an icon above a centred, translated hint, both in the theme's secondary text colour. The
 * constructor builds the layout once, while the colours are applied again on a palette change and
 * whenever the widget is shown.
 */
#include "chat/screens/pane/empty_conversation_placeholder.h"

#include "platform/ui/language_change.h"
#include "platform/ui/svg_icon.h"
#include "shell/i18n/translations.h"
#include "shell/theme/app_colors_context.h"

#include <QtCore/QEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace tandrell::chat::screens {

EmptyConversationPlaceholder::EmptyConversationPlaceholder(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("EmptyConversationPlaceholder"));
    auto* column = new QVBoxLayout(this);
    icon_ = new QLabel(this);
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("SelectConversationText"));
    text_->setAlignment(Qt::AlignCenter);
    text_->setWordWrap(true);
    // This stretch and the equal one at the end share the spare height, which keeps the icon and
    // hint vertically centred.
    column->addStretch(1);
    column->addWidget(icon_, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    column->addWidget(text_);  // the whole width: a wrapped label is sized for it
    column->addStretch(1);
    applyColors();
    platform::ui::onLanguageChange(this, [this] {
        text_->setText(shell::I18nContextX::t(this, QStringLiteral("selectConversationToMessage")));
    });
}

void EmptyConversationPlaceholder::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Only the child labels are restyled, so applying the colours does not bring this widget
    // another palette change.
    if (event->type() == QEvent::PaletteChange)
        applyColors();
}

void EmptyConversationPlaceholder::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The colours are looked up through this widget, whose parent may have changed since
    // construction.
    applyColors();
}

void EmptyConversationPlaceholder::applyColors() {
    const auto& colors = shell::AppColorsContext::appColorsOrLight(this);
    icon_->setPixmap(platform::ui::SvgIcon::pixmap(QStringLiteral(":/icons/filled_chat_bubble_outline.svg"),
                                                   colors.textSecondary, 56));
    text_->setStyleSheet(
        QStringLiteral("color: %1; font-size: 15px;").arg(shell::cssColor(colors.textSecondary)));
}

}  // namespace tandrell::chat::screens
