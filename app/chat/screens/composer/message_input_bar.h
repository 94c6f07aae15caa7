#pragma once

#include "chat/engine/picked_file.h"
#include "chat/engine/typing_session_controller.h"
#include "chat/screens/conversation/reply_preview.h"
#include "platform/async/lifetime.h"

#include <QCoro/QCoroTask>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QToolButton;
class QStackedWidget;

namespace tandrell::chat::screens {

class ComposerField;
class EmojiPanel;
class ReplyStrip;
class RoundIconButton;

// Which buttons end the composer's row.
enum class TrailingButtons { recording, send, record };
TrailingButtons trailingButtonsFor(bool recording, bool editing, bool hasText);

// What the composer hands back to the conversation view. `onSend` is started and not waited for;
// `onPasteFiles` is waited for. Unset callbacks do nothing.
struct MessageInputBarActions {
    std::function<QCoro::Task<void>(QString text)> onSend;
    // Given to the composer's typing session (not called directly).
    TypingSessionController::Send onTypingChanged;
    std::function<void()> onAttach;
    std::function<void()> onCancelReply;
    std::function<QCoro::Task<void>(std::vector<PickedFile> files)> onPasteFiles;
    // The voice-note recorder's buttons: the record button, and while recording its cancel and send.
    std::function<void()> onRecord;
    std::function<void()> onCancelRecording;
    std::function<void()> onSendVoiceNote;
};

// Where the desktop paste reads from; tests give their own.
struct ClipboardPasteResult;
using PasteReader = std::function<QCoro::Task<ClipboardPasteResult>()>;

// The composer at the bottom of the conversation view: an optional reply strip; the attach button (not
// while editing), the emoji button and the text field; the trailing send or record button; the emoji panel
// below. Enter sends the trimmed text, Shift+Enter breaks the line, Ctrl/Meta+V pastes files before text.
// The typing session starts with the first non-empty text and stops on a send, at the start of a recording
// and when the composer goes away.
class MessageInputBar : public QWidget {
    Q_OBJECT
public:
    explicit MessageInputBar(MessageInputBarActions actions, QWidget* parent = nullptr);
    ~MessageInputBar() override;

    // An empty hint shows t("typeAMessage").
    void setHintText(const QString& hint);
    void setEditing(bool editing);
    void setReplyPreview(std::optional<MessageInputBarReplyPreviewData> preview);
    // Puts `text` into the field with the caret at its end (an edit starting).
    void setText(const QString& text);
    void clearText();
    QString text() const;
    void focusField();
    // The voice-note recorder takes the middle of the row while recording; `strip` is its recording strip.
    void setRecording(bool recording, QWidget* strip = nullptr);
    void setPasteReader(PasteReader reader);

    bool isEditing() const { return editing_; }
    bool hasText() const { return hasText_; }
    bool isRecording() const { return recording_; }
    bool isEmojiPanelOpen() const { return emojiPanelOpen_; }
    TrailingButtons trailingButtons() const { return trailingButtonsFor(recording_, editing_, hasText_); }
    ComposerField* field() const { return field_; }
    QToolButton* attachButton() const { return attachButton_; }
    QToolButton* emojiButton() const { return emojiButton_; }
    RoundIconButton* sendButton() const { return sendButton_; }
    RoundIconButton* recordButton() const { return recordButton_; }
    QToolButton* cancelRecordingButton() const { return cancelRecordingButton_; }
    RoundIconButton* sendVoiceNoteButton() const { return sendVoiceNoteButton_; }
    QWidget* replyStrip() const;
    EmojiPanel* emojiPanel() const { return emojiPanel_; }

    void toggleEmojiPanel();

Q_SIGNALS:
    // The desktop paste has ended (files handed over, text inserted, or nothing).
    void pasteHandled();

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
    void retranslate();
    void handleSend();
    QCoro::Task<void> handleDesktopPaste();
    void onTextChanged();
    void updateButtons();
    void setEmojiPanelOpen(bool open);
    void insertEmoji(const QString& emoji);

    MessageInputBarActions actions_;
    TypingSessionController typing_;
    PasteReader pasteReader_;
    QString hint_;
    bool editing_ = false;
    bool hasText_ = false;
    bool recording_ = false;
    bool emojiPanelOpen_ = false;
    bool retranslating_ = false;
    ReplyStrip* replyStrip_ = nullptr;
    QToolButton* attachButton_ = nullptr;
    QToolButton* emojiButton_ = nullptr;
    ComposerField* field_ = nullptr;
    QStackedWidget* middle_ = nullptr;
    QWidget* inputRow_ = nullptr;
    QPointer<QWidget> recordingStrip_;
    RoundIconButton* sendButton_ = nullptr;
    RoundIconButton* recordButton_ = nullptr;
    QToolButton* cancelRecordingButton_ = nullptr;
    RoundIconButton* sendVoiceNoteButton_ = nullptr;
    EmojiPanel* emojiPanel_ = nullptr;
    platform::async::Lifetime lifetime_;  // last: ends before the members its coroutines touch
};

}  // namespace tandrell::chat::screens
