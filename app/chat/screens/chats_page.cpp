/*
 * Lays out a fixed-width list, a thin divider and a right side that follows the selected
 * conversation. Later chat states and the initial one go through the same handler, which compares
 * ids and rebuilds the right side only when the id differs. The divider's colour is kept apart
 * from that and follows palette changes and showing. The route table receives a factory that
 * builds a new page on each call.
 */
#include "chat/screens/chats_page.h"

#include "chat/engine/chat_cubit.h"
#include "chat/screens/pane/empty_conversation_placeholder.h"
#include "shell/routes/app_routes.h"
#include "shell/routes/placeholder_screen.h"
#include "shell/theme/app_colors_context.h"

#include <QtCore/QEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

namespace tandrell::chat::screens {

ChatsDesktopPane::ChatsDesktopPane(ChatsPageServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
    setObjectName(QStringLiteral("ChatsDesktopPane"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    list_ = new ChatListPane(*services_.chat, services_.auth, services_.now, this);
    list_->setFixedWidth(kChatListColumnWidth);
    row->addWidget(list_);
    divider_ = new QWidget(this);
    divider_->setObjectName(QStringLiteral("ChatsDivider"));
    divider_->setFixedWidth(1);
    divider_->setAutoFillBackground(true);
    row->addWidget(divider_);
    rightHolder_ = new QWidget(this);
    auto* holderLayout = new QVBoxLayout(rightHolder_);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(rightHolder_, 1);

    changes_ = services_.chat->listen([this](const ChatState& state) { onState(state); });
    // Builds the first right side before the constructor returns. Its signal goes out before a
    // caller can connect, so the first view is read from rightSide().
    onState(services_.chat->state());
}

void ChatsDesktopPane::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // applyColors() changes only the divider's palette, so it does not trigger this event on the
    // page again.
    if (event->type() == QEvent::PaletteChange)
        applyColors();
}

void ChatsDesktopPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    applyColors();
}

void ChatsDesktopPane::applyColors() {
    QPalette palette = divider_->palette();
    palette.setColor(QPalette::Window, shell::AppColorsContext::appColorsOrLight(this).border);
    divider_->setPalette(palette);
}

void ChatsDesktopPane::onState(const ChatState& state) {
    std::optional<std::int64_t> id;
    if (state.selectedConversation)
        id = state.selectedConversation->id;
    // The outer optional means "nothing built yet", the inner one "nothing selected". A first
    // state without a selection therefore still builds the placeholder, and a second one does
    // nothing.
    if (shownId_ && *shownId_ == id)
        return;
    // Stored before rebuilding, so a state with the same id that arrives during the rebuild
    // returns early.
    shownId_ = id;
    rebuildRightSide(id);
}

void ChatsDesktopPane::rebuildRightSide(std::optional<std::int64_t> selectedId) {
    // The old view goes first: its closing must not undo what the new one sets up.
    delete right_;
    // The view factory runs next, and rightSide() must not return the deleted view meanwhile.
    right_ = nullptr;
    if (!selectedId) {
        right_ = new EmptyConversationPlaceholder(rightHolder_);
    } else if (services_.conversationView) {
        right_ = services_.conversationView(*selectedId);
    } else {
        right_ = new shell::PlaceholderScreen(QStringLiteral("ConversationScreen"));
    }
    right_->setParent(rightHolder_);
    rightHolder_->layout()->addWidget(right_);
    // setParent() hides a widget, so it has to be shown explicitly.
    right_->show();
    Q_EMIT rightSideRebuilt(right_);
}

void installChatsPage(shell::ShellPages& pages, std::function<ChatsPageServices()> services) {
    pages.chatsDesktopPane = [services = std::move(services)]() -> QWidget* {
        return new ChatsDesktopPane(services());
    };
}

}  // namespace tandrell::chat::screens
