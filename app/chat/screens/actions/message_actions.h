#pragma once

#include "chat/engine/chat_state.h"
#include "chat/screens/actions/message_copier.h"
#include "chat/screens/conversation/thread_scroller.h"
#include "platform/async/lifetime.h"
#include "platform/ui/anchored_menu.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <cstdint>
#include <functional>

namespace platform::ui {
class MediaFetcher;
class Router;
}  // namespace platform::ui
namespace tandrell::chat {
class ChatCubit;
}

namespace tandrell::chat::screens {

// What the message actions reach in the conversation view that owns them.
struct MessageActionsHost {
    QWidget* view = nullptr;  // required: window, notices and lifetime
    std::function<void(const GetChatMessagesItem&)> startReply;
    std::function<void(const GetChatMessagesItem&)> startEdit;
    std::function<std::int64_t()> clientId;  // the signed-in client, 0 when none
    platform::ui::Router* router = nullptr;  // dialogs; none: dialogs do not open
    ClipboardSink clipboard = ClipboardSink::system();
    platform::ui::MediaFetcher* fetcher = nullptr;  // none: the shared one
    MediaCopyOptions copyOptions;
};

// The message menu, the quick reactions, copy, forward and message info of one conversation view. Lives as
// long as the view (its child); menu choices and finished copies that come after it are dropped.
class MessageActions : public QObject {
    Q_OBJECT
public:
    MessageActions(ChatCubit& chat, MessageActionsHost host);
    ~MessageActions() override;

    // The row gestures wired to these actions.
    ThreadGestureHooks hooks();

    platform::ui::AnchoredMenu* openContextMenu(const GetChatMessagesItem& message, QPoint globalPoint);
    platform::ui::AnchoredMenu* openReactionPicker(const GetChatMessagesItem& message, QPoint globalPoint);
    // What a menu choice does.
    void perform(const QString& value, const GetChatMessagesItem& message, QPoint globalPoint);

    // A reaction, without waiting; nothing while the message is being sent.
    void reactWith(const GetChatMessagesItem& message, const QString& emoji);
    void showMessageInfo(const GetChatMessagesItem& message);
    void showForwardPicker(const GetChatMessagesItem& message);
    QCoro::Task<void> copyMessage(GetChatMessagesItem message);
    void deleteMessage(const GetChatMessagesItem& message);

    // The menu's look from the view's theme.
    platform::ui::MenuLook menuLook() const;

Q_SIGNALS:
    // A notice went to the view's floating-message area.
    void noticeShown(const QString& text);

private:
    void showNotice(const QString& text);
    QString t(const char* key) const;

    ChatCubit& chat_;
    MessageActionsHost host_;
    QPointer<QWidget> view_;
    platform::async::Lifetime lifetime_;  // last
};

}  // namespace tandrell::chat::screens
