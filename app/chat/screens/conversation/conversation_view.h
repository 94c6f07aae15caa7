#pragma once

#include "chat/screens/composer/file_picker.h"
#include "chat/screens/conversation/reply_preview.h"
#include "chat/screens/conversation/thread_scroller.h"
#include "chat/screens/voice/voice_note_recording.h"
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

class ConversationAttachments;
class FileDropRegion;
class MessageInputBar;
class RecordingStrip;
class ThreadView;

using namespace std::chrono_literals;

// The conversation view's delays; tests shorten them.
struct ConversationViewOptions {
    // Mark-as-read waits this long after the last change of the thread; each change restarts it.
    std::chrono::milliseconds markReadDelay = 500ms;
    // The auto-scroll stays off this long after the search opens or closes.
    std::chrono::milliseconds suppressAutoScrollFor = 500ms;
    // The attachment dialog's pickers; none: the system's file dialogs.
    std::shared_ptr<FilePicker> picker;
    // The voice-note recorder's source and limits, the counter's tick and the notes' folder (empty: the
    // private temporary folder).
    platform::media::VoiceRecorderOptions recorder;
    std::chrono::milliseconds voiceTick = VoiceNoteRecording::kTick;
    QString voiceFolder;
};

// The open conversation of the chat engine: a header slot, and under it the drop region holding the painted
// thread over the backdrop and the composer (`MessageInputBar`, with voice-note recording). Built for one
// selected conversation and deleted when another is chosen; the host deletes the old view before building the
// new one. `isChatScreenActive` is true exactly while a view lives (the chats page and the "/conversation"
// page may each hold one).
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

    // The header and composer slots take ownership and replace what they hold (the stand-in header: title
    // and close; the composer).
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
    // The composer and the ways files and voice notes reach the conversation; none once the composer slot
    // holds another widget.
    MessageInputBar* composer() const;
    ConversationAttachments* attachments() const { return attachments_; }
    VoiceNoteRecording* voiceRecording() const { return voiceRecording_.get(); }
    FileDropRegion* dropRegion() const { return dropRegion_; }
    QWidget* body() const { return body_; }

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
    void buildComposer();
    void buildVoiceRecording();
    void syncComposerTargets();
    void syncRecording();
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
    void replaceSlot(QPointer<QWidget>& slot, QWidget* next, QVBoxLayout* layout, int position);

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
    QTimer markReadTimer_;
    QTimer suppressTimer_;
    platform::state::Subscription stateSubscription_;
    QVBoxLayout* column_ = nullptr;
    QVBoxLayout* bodyColumn_ = nullptr;
    QWidget* body_ = nullptr;
    QPointer<QWidget> header_;
    QPointer<QWidget> composer_;
    QWidget* messageArea_ = nullptr;
    ThreadView* thread_ = nullptr;
    QWidget* spinner_ = nullptr;
    QWidget* scrollButton_ = nullptr;
    QWidget* headerTitle_ = nullptr;
    ConversationAttachments* attachments_ = nullptr;
    FileDropRegion* dropRegion_ = nullptr;
    QPointer<RecordingStrip> recordingStrip_;
    std::unique_ptr<platform::media::VoiceRecorder> recorder_;
    std::unique_ptr<VoiceNoteRecording> voiceRecording_;  // after the recorder: it stops it as it goes
    platform::async::Lifetime lifetime_;  // last: ends before the members its coroutines touch
};

}  // namespace tandrell::chat::screens
