/*
 * Builds the bar's widgets once and afterwards changes only their texts, colours and visibility. A
 * click on the toggle changes nothing here: it emits an open or a close request depending on
 * searching_, and the bar switches only when setSearching is called in answer. Edits of the field
 * go straight out as filterChanged. Colours are worked out again on show, on a palette change and
 * on each switch of search mode, because they are written into style sheets and tinted icons.
 */
#include "chat/screens/pane/chat_list_header.h"

#include "chat/screens/pane/chat_list_row.h"
#include "platform/ui/language_change.h"
#include "platform/ui/svg_icon.h"
#include "shell/i18n/translations.h"
#include "shell/theme/app_colors_context.h"

#include <QtCore/QEvent>
#include <QtGui/QAction>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace tandrell::chat::screens {

ChatListHeader::ChatListHeader(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ChatListHeader"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 12, 8);
    column->setSpacing(8);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("ChatListTitle"));
    QFont titleFont = title_->font();
    titleFont.setPixelSize(20);
    titleFont.setWeight(QFont::DemiBold);
    title_->setFont(titleFont);
    badge_ = new QLabel(this);
    badge_->setObjectName(QStringLiteral("TotalUnreadBadge"));
    badge_->setAlignment(Qt::AlignCenter);
    badge_->setMinimumWidth(22);
    badge_->setFixedHeight(20);
    // The badge stays hidden until setUnreadCount is given a positive number.
    badge_->hide();
    toggle_ = new QToolButton(this);
    toggle_->setObjectName(QStringLiteral("SearchToggle"));
    toggle_->setAutoRaise(true);
    toggle_->setCursor(Qt::PointingHandCursor);
    toggle_->setIconSize(QSize(20, 20));
    toggle_->setFixedSize(32, 32);
    top->addWidget(title_, 1);
    top->addWidget(badge_, 0, Qt::AlignVCenter);
    top->addWidget(toggle_);
    column->addLayout(top);

    fieldRow_ = new QWidget(this);
    auto* fieldLayout = new QHBoxLayout(fieldRow_);
    fieldLayout->setContentsMargins(0, 0, 4, 0);
    field_ = new QLineEdit(fieldRow_);
    field_->setObjectName(QStringLiteral("ChatFilterField"));
    field_->setClearButtonEnabled(true);
    field_->setMinimumHeight(36);
    // Created with an empty icon because the tint depends on the theme; applyColors puts the
    // picture in.
    leadIcon_ = field_->addAction(QIcon(), QLineEdit::LeadingPosition);
    fieldLayout->addWidget(field_);
    fieldRow_->hide();
    column->addWidget(fieldRow_);

    connect(toggle_, &QToolButton::clicked, this, [this] {
        if (searching_)
            Q_EMIT closeSearchRequested();
        else
            Q_EMIT openSearchRequested();
    });
    // textChanged also fires for changes made in code, so clearFilter reports an empty filter when
    // there was text, and nothing when the field was already empty.
    connect(field_, &QLineEdit::textChanged, this, &ChatListHeader::filterChanged);
    applyColors();
    platform::ui::onLanguageChange(this, [this] { retranslate(); });
}

// searching_ must be set first: applyColors picks the toggle's icon from it and retranslate the
// toggle's tooltip.
void ChatListHeader::setSearching(bool searching) {
    searching_ = searching;
    fieldRow_->setVisible(searching);
    applyColors();
    retranslate();
}

// A negative count hides the badge just as 0 does.
void ChatListHeader::setUnreadCount(std::int64_t count) {
    badge_->setVisible(count > 0);
    badge_->setText(countBadgeText(count));
}

void ChatListHeader::clearFilter() {
    field_->clear();
}

// The style sheets and icons hold fixed colours, so a new palette does not reach them until they
// are built again.
void ChatListHeader::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColors();
}

void ChatListHeader::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    applyColors();  // the theme of the tree it was placed in
}

void ChatListHeader::retranslate() {
    title_->setText(shell::I18nContextX::t(this, QStringLiteral("chats")));
    field_->setPlaceholderText(shell::I18nContextX::t(this, QStringLiteral("searchConversations")));
    // The tooltips are the system's own English texts.
    toggle_->setToolTip(searching_ ? QStringLiteral("Close search") : QStringLiteral("Search chats"));
}

void ChatListHeader::applyColors() {
    const auto& colors = shell::AppColorsContext::appColorsOrLight(this);
    title_->setStyleSheet(QStringLiteral("color: %1;").arg(shell::cssColor(colors.textPrimary)));
    // The radius of 10px is half the badge's fixed height of 20, which gives it round ends however
    // wide the number makes it.
    badge_->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 10px; padding: 0 6px;"
                                         "font-size: 11px; font-weight: bold;")
                              .arg(shell::cssColor(colors.accent), shell::cssColor(colors.onAccent)));
    toggle_->setIcon(platform::ui::SvgIcon::icon(
        searching_ ? QStringLiteral(":/icons/filled_close.svg") : QStringLiteral(":/icons/filled_search.svg"),
        colors.textPrimary, 20));
    // The 1px border exists without focus too, only transparent, so gaining focus recolours it
    // without shifting the text.
    field_->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid transparent;"
                       " border-radius: 10px; padding: 0 8px; }"
                       "QLineEdit:focus { border-color: %3; }")
            .arg(shell::cssColor(colors.inputFill), shell::cssColor(colors.textPrimary),
                 shell::cssColor(colors.accent)));
    leadIcon_->setIcon(
        platform::ui::SvgIcon::icon(QStringLiteral(":/icons/filled_search.svg"), colors.textSecondary, 18));
}

}  // namespace tandrell::chat::screens
