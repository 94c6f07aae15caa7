#pragma once

#include "chat/screens/conversation/reply_preview.h"
#include "chat/screens/conversation/thread_scroller.h"
#include "core/models/get_chat_messages_item.h"
#include "platform/async/lifetime.h"
#include "platform/state/subscription.h"

#include <QCoro/QCoroTask>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

#include <chrono>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace tandrell::accounts {
class AuthCubit;
}
namespace tandrell::chat {
class ChatCubit;
struct ChatState;
}  // namespace tandrell::chat

namespace tandrell::chat::screens {

class ThreadView;

using namespace std::chrono_literals;

// The conversation view's delays; tests shorten them.
struct ConversationViewOptions {
    // Mark-as-read waits this long after the last change of the thread; each change restarts it.
    std::chrono::milliseconds markReadDelay = 500ms;
    // The auto-scroll stays off this long after the search opens or closes.
    std::chrono::milliseconds suppressAutoScrollFor = 500ms;
};

// The open conversation of the chat engine: a header slot, the painted thread over the backdrop and a
// composer slot. Built for one selected conversation and deleted when another is chosen; the host deletes
// the old view before building the new one, so `isChatScreenActive` is true exactly while a view lives.
//
// It keeps no chat data: every state of the chat engine is rendered as it comes; the view holds only view
// state (reply and edit targets, scroll, highlights). Its coroutines hold its lifetime and stop when it goes.
class ConversationView : public QWidget, public ThreadScroller {
    Q_OBJECT
public:
    using Message = core::models::GetChatMessagesItem;

    ConversationView(ChatCubit& chat, accounts::AuthCubit& auth, ConversationViewOptions options = {},
                     QWidget* parent = nullptr);
    ~ConversationView() override;

    // The header and composer slots take ownership and replace the stand-ins (title and close; a one-line
    // field that sends).
    void setHeader(QWidget* header);
    void setComposer(QWidget* composer);
    // Gestures on the rows go to these.
    void setGestureHooks(ThreadGestureHooks hooks);

    // The composer's send action: send, or save the edit. A failed edit goes on to the caller and keeps
    // the targets and the text.
    QCoro::Task<void> handlePostText(QString text);
    // A recorded voice note, sent as a reply while a reply target is set.
    QCoro::Task<void> handleVoiceNoteSend(QString path, std::chrono::milliseconds duration);
    // The typing action: passed on to the chat engine for this conversation.
    QCoro::Task<void> notifyTyping(bool isTyping);

    // Reply and edit targets (the message menu sets them).
    void startReplyToMessage(const Message& message);
    void startEditMessage(const Message& message);
    void clearReplyingTo();
    const std::optional<Message>& replyingTo() const { return replyingTo_; }
    const std::optional<Message>& editingMessage() const { return editingMessage_; }
    std::optional<MessageInputBarReplyPreviewData> currentReplyPreview() const;
    // t("editCaption") while editing a media message, otherwise t("typeAMessage").
    QString composerHint() const;
    bool isMsgOwner(const Message& message) const;

    // The one scroll-to-bottom rule: nothing while suppressed, searching or replying.
    void scrollToBottom();
    // The search opened or closed: no auto-scroll for a moment.
    void suppressAutoScrollBriefly();
    bool isAtBottom() const;

    // ThreadScroller.
    bool isLoaded(std::int64_t messageId) const override;
    QCoro::Task<bool> loadOlderPage() override;
    void scrollToMessage(std::int64_t messageId) override;
    void flashMessage(std::int64_t messageId) override;

    // The thread widget (tests and the bench drive it).
    ThreadView* thread() const { return thread_; }

Q_SIGNALS:
    // The reply or edit target changed (the composer rebuilds its strip, hint and mode).
    void targetsChanged();
    // An edit put this text into the composer, cursor at the end.
    void composerTextRequested(const QString& text);
    void composerFocusRequested();
    // The thread shows a state and its layout has settled.
    void threadSettled();
    // An older page was asked for (when the oldest loaded message came into view).
    void olderPageRequested();

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildLayout();
    void buildStandInHeader();
    void buildStandInComposer();
    void refreshEnvironment();
    void onState(const ChatState& state);
    void render(const ChatState& state);
    void watchForReading(const ChatState& state);
    void scheduleMarkAsRead();
    void onVisibleRowsChanged();
    void placeScrollButton();
    QString t(const char* key) const;
    QCoro::Task<void> init();
    QCoro::Task<void> markAsReadNow(std::string failurePrefix);
    QCoro::Task<void> loadOlderFromTop();
    QCoro::Task<void> sendText(QString text, std::optional<std::int64_t> replyId);
    QCoro::Task<void> saveEdit(QString text);
    void focusComposer();
    void replaceSlot(QPointer<QWidget>& slot, QWidget* next, int position);

    ChatCubit& chat_;
    accounts::AuthCubit& auth_;
    ConversationViewOptions options_;
    std::optional<Message> editingMessage_;
    std::optional<std::string> editingCaption_;
    std::optional<Message> replyingTo_;
    std::optional<Message> lastNewMessage_;
    bool suppressAutoScroll_ = false;
    bool watchingPositions_ = false;
    bool reading_ = false;
    bool sawState_ = false;
    bool olderLoadPending_ = false;
    QString requestedAtTop_;  // the oldest row an older page was asked for; empty once it leaves the top
    std::vector<Message> lastThread_;
    QTimer markReadTimer_;
    QTimer suppressTimer_;
    platform::state::Subscription stateSubscription_;
    QVBoxLayout* column_ = nullptr;
    QPointer<QWidget> header_;
    QPointer<QWidget> composer_;
    QWidget* messageArea_ = nullptr;
    ThreadView* thread_ = nullptr;
    QWidget* spinner_ = nullptr;
    QWidget* scrollButton_ = nullptr;
    QWidget* headerTitle_ = nullptr;
    platform::async::Lifetime lifetime_;  // last: ends before the members its coroutines touch
};

}  // namespace tandrell::chat::screens
