/*
 * Builds one conversation page and joins its parts. The constructor makes the view, then the jump
 * helper, the header, the message actions and the attachment tiles, each of which is given the
 * view or a part made earlier. Gestures on a row reach those parts through one set of hooks, which
 * starts as the actions' own and is extended here before the view receives it. The destructor
 * takes the helpers down before the view they work on.
 */
#include "chat/screens/conversation_screen.h"

#include "accounts/auth_cubit.h"
#include "chat/screens/actions/message_actions.h"
#include "chat/screens/attachments/attachment_tiles.h"
#include "chat/screens/conversation/conversation_view.h"
#include "chat/screens/conversation/thread_view.h"
#include "chat/screens/header/adaptive_app_bar.h"
#include "chat/screens/jump/message_jump.h"
#include "chat/screens/voice/thread_voice_notes.h"
#include "platform/ui/link_guard.h"

#include <QtWidgets/QVBoxLayout>

namespace tandrell::chat::screens {

ConversationScreen::ConversationScreen(ChatCubit& chat, accounts::AuthCubit& auth,
                                       platform::ui::Router* router, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new ConversationView(chat, auth, {}, this);
    layout->addWidget(view_);

    jump_ = std::make_unique<MessageJump>(chat, *view_);
    // Reads the auth state at each call, so a later change of account is seen; with no client it
    // gives 0. It holds auth by reference, so auth has to outlive every part that keeps this
    // function.
    const auto clientId = [&auth] {
        return auth.state().clientId.value_or(0);
    };
    auto* header = new AdaptiveAppBar(chat, clientId);
    header->setJump(jump_.get());
    connect(header, &AdaptiveAppBar::searchToggled, view_, &ConversationView::suppressAutoScrollBriefly);
    view_->setHeader(header);

    MessageActionsHost host;
    host.view = view_;
    host.startReply = [view = view_](const GetChatMessagesItem& message) {
        view->startReplyToMessage(message);
    };
    host.startEdit = [view = view_](const GetChatMessagesItem& message) {
        view->startEditMessage(message);
    };
    host.clientId = clientId;
    host.router = router;
    actions_ = new MessageActions(chat, std::move(host));  // a child of the view
    ThreadGestureHooks hooks = actions_->hooks();
    hooks.quoteTapped = [jump = jump_.get()](const GetChatMessagesItem&, std::int64_t id) {
        jump->tapQuote(id);
    };
    tiles_ = new AttachmentTiles(chat, clientId, view_);  // a child of the view
    hooks.openAttachment = [tiles = tiles_](const GetChatMessagesItem& message, int index) {
        tiles->tap(message, index);
    };
    // Links of the texts and the cards go to the system's browser; the opener refuses unsafe schemes.
    hooks.openLink = [](const QUrl& url) {
        platform::ui::openLink(url);
    };
    new ThreadVoiceNotes(*view_->thread(), clientId);  // the thread owns it
    // The voice notes are offered a tile first; the attachment tiles are asked only when that
    // returns false, so a tile is not painted by both.
    view_->thread()->setTilePainter([tiles = tiles_](QPainter& painter, const GetChatMessagesItem& message,
                                                     const BubbleLayout& layout, const BubbleTile& tile) {
        return ThreadVoiceNotes::paint(painter, message, layout, tile) ||
               tiles->paint(painter, message, layout, tile);
    });
    // The hooks are moved away here, so each one has to be set above this line.
    view_->setGestureHooks(std::move(hooks));
}

// The jump and the actions hold the view: they end before it.
ConversationScreen::~ConversationScreen() {
    // As children of the view these two would otherwise go only in the QWidget destructor, after
    // jump_ is already gone. Deleting a child also takes it off its parent's list, so the view
    // does not delete it again.
    delete actions_;
    delete tiles_;
    jump_.reset();
}

}  // namespace tandrell::chat::screens
