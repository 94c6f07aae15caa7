#pragma once

#include "chat/screens/pane/chat_list_pane.h"
#include "platform/state/subscription.h"

#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>
#include <optional>

namespace tandrell::accounts {
class AuthCubit;
}
namespace tandrell::shell {
struct ShellPages;
}

namespace tandrell::chat::screens {

inline constexpr int kChatListColumnWidth = 300;

// What the chats page needs; the conversation view is made per selected conversation.
struct ChatsPageServices {
    ChatCubit* chat = nullptr;            // required
    accounts::AuthCubit* auth = nullptr;  // the signed-in client's id for the delivery marks
    std::function<QWidget*(std::int64_t conversationId)> conversationView;  // a placeholder when empty
    ChatListPane::Clock now;  // the ages' clock; the system's when empty
};

// The "/chats" page: the conversation list on the left and the open conversation on the right. The right
// side is made afresh for every new selected conversation id, and only then; the old view is deleted
// before the new one is made, so the new view's "screen active" mark is the one that stays.
class ChatsDesktopPane : public QWidget {
    Q_OBJECT
public:
    explicit ChatsDesktopPane(ChatsPageServices services, QWidget* parent = nullptr);

    ChatListPane* listPane() const { return list_; }
    QWidget* rightSide() const { return right_; }

Q_SIGNALS:
    void rightSideRebuilt(QWidget* view);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyColors();
    void onState(const ChatState& state);
    void rebuildRightSide(std::optional<std::int64_t> selectedId);

    ChatsPageServices services_;
    ChatListPane* list_ = nullptr;
    QWidget* divider_ = nullptr;
    QWidget* rightHolder_ = nullptr;
    QWidget* right_ = nullptr;
    std::optional<std::optional<std::int64_t>> shownId_;  // unset before the first build
    platform::state::Subscription changes_;
};

// Puts the chats page ("/chats") into the route table's pages; the services are read when a page is built.
void installChatsPage(shell::ShellPages& pages, std::function<ChatsPageServices()> services);

}  // namespace tandrell::chat::screens
