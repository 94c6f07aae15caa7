/*
 * Lays out the normal header row once, then fills it from the engine's state on each render.
 * Clicks leave as signals, so the bar itself changes nothing in the chat. The full title is kept
 * apart from its label, which holds only what fits, and is cut afresh on a render and whenever the
 * bar or the label changes size. The colour last used for styling is remembered too, because
 * renders are frequent and style sheets and icons need remaking only when it changes.
 */
#include "chat/screens/header/conversation_app_bar.h"

#include "chat/screens/header/header_style.h"
#include "chat/screens/profile/chat_profile_preview.h"
#include "platform/ui/circular_spinner.h"
#include "platform/ui/language_change.h"
#include "platform/ui/svg_icon.h"
#include "shell/i18n/translations.h"
#include "shell/theme/app_colors_context.h"
#include "shell/theme/color_utils.h"
#include "shell/widgets/avatar_circle.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace tandrell::chat::screens {

HeaderAvatar::HeaderAvatar(QWidget* parent) : QWidget(parent) {
    setFixedSize(kDiameter, kDiameter);
}

// Keeps one rule that paintEvent relies on: the picture child exists exactly while the address is
// not empty. The icon's colour is worked out even when a picture covers it.
void HeaderAvatar::setConversation(const QString& pictureUrl, const QString& title, QColor ground) {
    url_ = pictureUrl;
    ground_ = ground;
    iconColor_ = shell::ColorUtils::colorFromUsername(title);
    if (url_.isEmpty()) {
        // Deleting null is harmless, so a second call without an address costs nothing. The
        // pointer has to be cleared, since both paintEvent and the next call test it.
        delete picture_;
        picture_ = nullptr;
    } else {
        if (picture_ == nullptr) {
            picture_ = new shell::AvatarCircle(kDiameter / 2, this);
            picture_->setBackground(Qt::transparent);
            // Clicks pass through the picture to this widget, which does not handle them, and so
            // on up to the title area that listens for them.
            picture_->setAttribute(Qt::WA_TransparentForMouseEvents);
            // A child made after its parent is already on screen stays hidden until it is shown.
            picture_->show();
        }
        // Renders repeat with the same conversation, so the address is handed over only when it
        // differs.
        if (picture_->imageUrl() != url_) {
            picture_->setImageUrl(url_);
        }
    }
    update();
}

void HeaderAvatar::paintEvent(QPaintEvent*) {
    if (picture_ != nullptr) {
        return;  // the picture, or an empty circle when it failed
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The ground is painted first and the icon over it, so the icon's transparent parts show the
    // ground.
    painter.setBrush(ground_);
    painter.drawEllipse(rect());
    // The device ratio goes along to keep the icon sharp: at a ratio of 2, 36 logical pixels cover
    // 72 device pixels.
    const QPixmap icon = platform::ui::SvgIcon::pixmap(QStringLiteral(":/icons/filled_account_circle.svg"),
                                                       iconColor_, kDiameter, devicePixelRatioF());
    painter.drawPixmap(rect(), icon);
}

ConversationAppBar::ConversationAppBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ConversationAppBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 6, 8, 6);
    row->setSpacing(4);
    close_ = headerButton(QStringLiteral("closeConversation"), this);
    row->addWidget(close_);

    titleArea_ = new QWidget(this);
    titleArea_->setObjectName(QStringLiteral("titleArea"));
    titleArea_->setCursor(Qt::PointingHandCursor);
    // A plain QWidget has no click signal, so eventFilter watches for the release. Releases on the
    // avatar and the labels arrive here too, as those widgets leave them unhandled.
    titleArea_->installEventFilter(this);
    auto* titleRow = new QHBoxLayout(titleArea_);
    titleRow->setContentsMargins(6, 2, 10, 2);
    titleRow->setSpacing(10);
    avatar_ = new HeaderAvatar(titleArea_);
    titleRow->addWidget(avatar_);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(0);
    title_ = new QLabel(titleArea_);
    title_->setObjectName(QStringLiteral("title"));
    title_->setTextFormat(Qt::PlainText);
    title_->setMinimumWidth(0);
    // With Ignored, the text's width no longer counts in the layout, so a long title cannot stop
    // the bar from shrinking. It also means that setting a cut text does not change the width it
    // was cut for.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The label gets its width from a nested layout, possibly after the bar's own resize event, so
    // its resize is watched as well.
    title_->installEventFilter(this);
    presence_ = new QLabel(titleArea_);
    presence_->setObjectName(QStringLiteral("presence"));
    presence_->setTextFormat(Qt::PlainText);
    keepAtReadingStart(title_);
    keepAtReadingStart(presence_);
    lines->addWidget(title_);
    lines->addWidget(presence_);
    titleRow->addLayout(lines, 1);
    row->addWidget(titleArea_, 1);

    spinner_ = new platform::ui::CircularSpinner(Qt::white, 2.5, 24, this);
    spinner_->setObjectName(QStringLiteral("loadingConversation"));
    spinner_->hide();
    // Spinner and title area have the same stretch, and render shows one of them at a time.
    // Whichever is visible fills the middle and keeps the buttons at the end in place.
    row->addWidget(spinner_, 1, Qt::AlignCenter);

    search_ = headerButton(QStringLiteral("searchMessages"), this);
    group_ = headerButton(QStringLiteral("participants"), this);
    row->addWidget(search_);
    row->addWidget(group_);
    setAutoFillBackground(true);

    connect(close_, &QToolButton::clicked, this, &ConversationAppBar::closeRequested);
    connect(search_, &QToolButton::clicked, this, &ConversationAppBar::searchRequested);
    connect(group_, &QToolButton::clicked, this, &ConversationAppBar::participantsRequested);
    platform::ui::onLanguageChange(this, [this] { retranslate(); });
}

void ConversationAppBar::retranslate() {
    close_->setToolTip(shell::I18nContextX::t(this, QStringLiteral("closeConversation")));
}

void ConversationAppBar::render(const ChatState& state, const QString& title, const QString& presence) {
    const HeaderColors colors = HeaderColors::of(this);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, colors.background);
    palette.setColor(QPalette::WindowText, colors.foreground);
    setPalette(palette);
    // Icons and style sheets are made again only for a new colour: each state of the engine renders.
    const bool restyle = colors.foreground != styledFor_;
    // Empty before the first render, and an empty optional differs from every colour, so the first
    // render styles everything.
    styledFor_ = colors.foreground;
    if (restyle) {
        for (QToolButton* button : {close_, search_, group_}) styleHeaderButton(button, colors.foreground);
        close_->setIcon(headerIcon("filled_close", colors.foreground));
        search_->setIcon(headerIcon("filled_search", colors.foreground));
        group_->setIcon(headerIcon("filled_group", colors.foreground));
    }
    spinner_->setColor(colors.foreground);

    const std::optional<GetChatItem>& conversation = state.selectedConversation;
    // No conversation and a conversation without a picture both give an empty address, which makes
    // the avatar draw the icon.
    const QString picture =
        conversation ? QString::fromStdString(conversation->profilePictureUrl().value_or("")) : QString();
    avatar_->setConversation(picture, title, colors.background);
    // Without a conversation the tag is emptied, so the previous conversation's tag does not
    // linger on the avatar.
    avatar_->setProperty("heroTag", conversation ? chatProfileHeroTag(conversation->id) : QString());
    QFont titleFont = font();
    titleFont.setPixelSize(colors.titlePixelSize);
    titleFont.setWeight(QFont::DemiBold);
    // The font must be set before elideTitle, which measures with the label's font.
    title_->setFont(titleFont);
    fullTitle_ = title;
    elideTitle();
    presence_->setText(presence);
    // The theme's style sheet colours labels; the header's own colour goes over it.
    if (restyle) {
        const QString textColor = QStringLiteral("color: %1;").arg(shell::cssColor(colors.foreground));
        title_->setStyleSheet(textColor);
        presence_->setStyleSheet(textColor);
    }

    const bool loading = state.loadingSelectedConversation;
    titleArea_->setVisible(!loading);
    spinner_->setVisible(loading);
    group_->setVisible(conversation && conversation->isGroup);
}

void ConversationAppBar::elideTitle() {
    // Cuts from the full title, not from the label's text, so letters come back when the label
    // widens. Before the layout has run the width is provisional; the later resize event corrects
    // the cut.
    title_->setText(
        title_->fontMetrics().elidedText(fullTitle_, Qt::ElideRight, std::max(0, title_->width())));
    title_->setToolTip(fullTitle_);
}

void ConversationAppBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    elideTitle();
}

bool ConversationAppBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == titleArea_ && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The position is relative to the title area, so a press dragged off it and released does
        // not count: with an area 200 wide, a release at x = 210 is outside.
        if (mouse->button() == Qt::LeftButton && titleArea_->rect().contains(mouse->position().toPoint())) {
            Q_EMIT titleTapped();
            return true;
        }
    }
    if (watched == title_ && event->type() == QEvent::Resize) {
        elideTitle();
    }
    // The resize is only observed, not consumed: the label still has to handle it.
    return QWidget::eventFilter(watched, event);
}

}  // namespace tandrell::chat::screens
