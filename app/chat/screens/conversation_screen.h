#pragma once

#include <QtWidgets/QWidget>

#include <memory>

namespace platform::ui {
class Router;
}
namespace tandrell::accounts {
class AuthCubit;
}
namespace tandrell::chat {
class ChatCubit;
}

namespace tandrell::chat::screens {

class ConversationView;
class MessageJump;
class MessageActions;
class AttachmentTiles;

// The open conversation as the chats page shows it: the view with its header (search and its jumps) and the
// message actions on its rows. The jump goes before the view it scrolls.
class ConversationScreen : public QWidget {
    Q_OBJECT
public:
    ConversationScreen(ChatCubit& chat, accounts::AuthCubit& auth, platform::ui::Router* router,
                       QWidget* parent = nullptr);
    ~ConversationScreen() override;

    ConversationView* view() const { return view_; }
    AttachmentTiles* attachments() const { return tiles_; }

private:
    ConversationView* view_ = nullptr;
    std::unique_ptr<MessageJump> jump_;
    MessageActions* actions_ = nullptr;
    AttachmentTiles* tiles_ = nullptr;
};

}  // namespace tandrell::chat::screens
