#pragma once

#include "chat/engine/picked_file.h"
#include "chat/screens/composer/file_picker.h"
#include "platform/async/lifetime.h"

#include <QCoro/QCoroTask>
#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace tandrell::chat {
class ChatCubit;
}

namespace tandrell::chat::screens {

// What the attachment flows need of the conversation view.
struct ConversationAttachmentHooks {
    // The reply target's server id; none without a target or while it has only a temporary id.
    std::function<std::optional<std::int64_t>()> replyId;
    std::function<void()> clearReplyingTo;
    std::function<void()> scrollToBottom;
};

// The three ways files reach the open conversation (drop, paste, the attachment dialog) and their common
// end: the caption screen, then one message with the files and the caption, as a reply when a target is
// set. The conversation is the one open when the files arrive; the reply target is cleared after the send,
// or after the user cancelled the caption screen or the picker.
class ConversationAttachments : public QObject {
    Q_OBJECT
public:
    static constexpr int kDialogWidth = 420;

    ConversationAttachments(ChatCubit& chat, QWidget* view, ConversationAttachmentHooks hooks,
                            std::shared_ptr<FilePicker> picker = std::make_shared<QtFilePicker>());
    ~ConversationAttachments() override;

    // Drop and paste end here.
    QCoro::Task<void> handlePastedFiles(std::vector<PickedFile> files);
    // Opens the attachment dialog (the composer's attach button).
    void toggleAttachmentModal();
    QCoro::Task<void> sendFile(PickerFileType type, QStringList extensions,
                               std::optional<std::int64_t> replyId);
    QCoro::Task<void> sendPickedFiles(std::vector<PickedFile> files, std::optional<std::int64_t> replyId);

    // The dialog entries: picker type and the extensions written to the log.
    struct Entry {
        PickerFileType type;
        QStringList extensions;
    };
    static Entry documentEntry();
    static Entry photoEntry();
    static Entry videoEntry();

Q_SIGNALS:
    // One flow (drop, paste or dialog entry) has ended, sent or not.
    void flowEnded();

private:
    QCoro::Task<void> runEntry(Entry entry);
    std::optional<std::int64_t> currentReplyId() const;
    void clearReplyingTo();
    void notify(const QString& message);

    ChatCubit& chat_;
    QPointer<QWidget> view_;
    ConversationAttachmentHooks hooks_;
    std::shared_ptr<FilePicker> picker_;
    std::optional<std::uint64_t> dialogKey_;
    platform::async::Lifetime lifetime_;  // last: ends before the members its coroutines touch
};

}  // namespace tandrell::chat::screens
