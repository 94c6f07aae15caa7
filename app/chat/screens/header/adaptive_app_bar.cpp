/*
 * Shows a conversation's header in one of two stacked forms, normal or search, with a thin busy
 * bar below while more messages load. Control runs in a circle: the forms emit signals, the
 * handlers call the ChatCubit, and its new state comes back through the listener into render,
 * which updates both forms and picks the visible one. render also notices when the current search
 * hit changes and queues a jump to it. Profile, participants, searches and jumps are started as
 * spawned tasks.
 */
#include "chat/screens/header/adaptive_app_bar.h"

#include "chat/engine/chat_cubit.h"
#include "chat/screens/header/conversation_app_bar.h"
#include "chat/screens/header/header_style.h"
#include "chat/screens/header/participants_dialog.h"
#include "chat/screens/header/search_app_bar.h"
#include "chat/screens/jump/message_jump.h"
#include "chat/screens/profile/chat_profile_preview.h"
#include "platform/async/spawn.h"
#include "shell/i18n/translations.h"

#include <QtCore/QPointer>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QVBoxLayout>

namespace tandrell::chat::screens {

// The widgets have to exist before the listener is registered and the first render runs, since
// render uses both forms, the stack and the busy bar without null checks. clientId may be an empty
// function; render then passes 0.
AdaptiveAppBar::AdaptiveAppBar(ChatCubit& chat, std::function<std::int64_t()> clientId, AppBarOptions options,
                               QWidget* parent)
    : QWidget(parent), chat_(chat), clientId_(std::move(clientId)) {
    setObjectName(QStringLiteral("AdaptiveAppBar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* formsHolder = new QWidget(this);
    forms_ = new QStackedLayout(formsHolder);
    normal_ = new ConversationAppBar(formsHolder);
    search_ = new SearchAppBar(options.searchDebounce, formsHolder);
    forms_->addWidget(normal_);
    forms_->addWidget(search_);
    column->addWidget(formsHolder);
    loading_ = new QProgressBar(this);
    loading_->setObjectName(QStringLiteral("loadingMoreMessages"));
    // An equal minimum and maximum of 0 make Qt show a moving busy indicator instead of a
    // percentage.
    loading_->setRange(0, 0);
    loading_->setTextVisible(false);
    loading_->setFixedHeight(3);
    loading_->hide();
    column->addWidget(loading_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    connect(normal_, &ConversationAppBar::closeRequested, this,
            [this] { chat_.clearSelectedConversation(); });
    connect(normal_, &ConversationAppBar::searchRequested, this, &AdaptiveAppBar::openSearch);
    connect(normal_, &ConversationAppBar::titleTapped, this, &AdaptiveAppBar::openProfilePreview);
    connect(normal_, &ConversationAppBar::participantsRequested, this, &AdaptiveAppBar::openParticipants);
    connect(search_, &SearchAppBar::closeRequested, this, &AdaptiveAppBar::closeSearch);
    connect(search_, &SearchAppBar::searchRequested, this, [this](const QString& text) {
        platform::async::spawn(chat_.searchMessages(text.toStdString()), "searchMessages");
    });
    connect(search_, &SearchAppBar::previousRequested, this, [this] { step(false); });
    connect(search_, &SearchAppBar::nextRequested, this, [this] { step(true); });

    listener_ = chat_.listen([this](const ChatState& state) { render(state); });
    // Draws the state the chat already has, so the bar does not stay blank until the next change.
    render(chat_.state());
}

void AdaptiveAppBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The header's colours are drawn from the theme.
    if (event->type() == QEvent::PaletteChange)
        render(chat_.state());
}

// Answers from the form on show, which follows messageSearchActive only once render has run.
bool AdaptiveAppBar::searchShown() const {
    return forms_->currentWidget() == search_;
}

void AdaptiveAppBar::render(const ChatState& state) {
    const std::string title = ChatCubit::getChatName(state.selectedConversation);
    const Translate translate = [this](const QString& key) {
        return shell::I18nContextX::t(this, key);
    };
    const QString presence = state.currentChatUserActivity(translate, clientId_ ? clientId_() : 0);
    normal_->render(state, QString::fromStdString(title), presence);
    search_->render(state);
    // The two forms have different pointer types; casting one to QWidget* gives the conditional a
    // common type.
    forms_->setCurrentWidget(state.messageSearchActive ? static_cast<QWidget*>(search_) : normal_);
    loading_->setVisible(state.loadingMoreMessages);
    QPalette palette = loading_->palette();
    palette.setColor(QPalette::Highlight, HeaderColors::of(this).foreground);
    // The palette is set on the busy bar alone. Setting it on this widget would send a
    // PaletteChange back through changeEvent into render.
    loading_->setPalette(palette);
    followCurrentHit(state);
}

// New results make their first hit current, and a step makes another one current: the thread shows it.
void AdaptiveAppBar::followCurrentHit(const ChatState& state) {
    // followedHit_ holds the hit last seen, so states that change something else do not scroll the
    // thread again. Losing the hit is stored too: after 7, none, 7 the second 7 jumps again, while
    // 7, 7 jumps once.
    const std::optional<std::int64_t> current = state.currentSearchHighlightId();
    if (current == followedHit_)
        return;
    followedHit_ = current;
    if (current)
        jumpToCurrentHit();
}

void AdaptiveAppBar::jumpToCurrentHit() {
    // After the current frame: the rows rebuild on the new state first.
    QPointer<AdaptiveAppBar> self(this);
    // The queued call runs from the event loop, after the code now running has returned. jump_ is
    // read at that point, not when the jump is requested, and without one nothing happens.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self && self->jump_ != nullptr) {
                platform::async::spawn(self->jump_->jumpToCurrentSearchHit(), "jumpToCurrentSearchHit");
            }
        },
        Qt::QueuedConnection);
}

// Does not switch the form itself; render does so when the state says search is active.
// searchToggled goes out before the chat is told, so a directly connected slot still sees the
// former searchShown().
void AdaptiveAppBar::openSearch() {
    search_->reset();
    Q_EMIT searchToggled();
    chat_.openMessageSearch();
}

// Same order as openSearch: the field is emptied and the signal sent before the chat's state
// changes.
void AdaptiveAppBar::closeSearch() {
    search_->reset();
    Q_EMIT searchToggled();
    chat_.closeMessageSearch();
}

// With a single hit 5, a step that stays on 5 gives followCurrentHit no change to notice, so the
// jump is made here. A step from 5 to 9 is left to render, which avoids jumping twice. Without a
// hit before the step, nothing is done here.
void AdaptiveAppBar::step(bool next) {
    const std::optional<std::int64_t> before = chat_.state().currentSearchHighlightId();
    if (next) {
        chat_.searchNavigateNext();
    } else {
        chat_.searchNavigatePrev();
    }
    // Every step jumps; a step that moved to another hit jumps as its state arrives.
    if (chat_.state().currentSearchHighlightId() == before && before)
        jumpToCurrentHit();
}

// Does nothing without a selected conversation. The title comes from the same getChatName as the
// header's, so both show the same name.
void AdaptiveAppBar::openProfilePreview() {
    const std::optional<GetChatItem>& conversation = chat_.state().selectedConversation;
    if (!conversation) {
        return;
    }
    const QString title = QString::fromStdString(ChatCubit::getChatName(conversation));
    platform::async::spawn(showChatProfilePreview(this, *conversation, title), "showChatProfilePreview");
}

void AdaptiveAppBar::openParticipants() {
    platform::async::spawn(ParticipantsDialog::show(this, chat_.state().allParticipants()),
                           "participantsDialog");
}

}  // namespace tandrell::chat::screens
