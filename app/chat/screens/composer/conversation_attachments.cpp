/*
 * Takes files from a paste or a picker through the caption screen and into a chat message. Both
 * ways in meet in sendPickedFiles: handlePastedFiles brings files along, while the attachment
 * dialog starts runEntry, which picks them through sendFile. The reply target is read at the start
 * of a flow and passed down, so later changes do not affect it. The steps are coroutines that can
 * outlive this object, so they check a lifetime token after a wait before touching members again.
 */
#include "chat/screens/composer/conversation_attachments.h"

#include "chat/engine/chat_cubit.h"
#include "chat/engine/chat_errors.h"
#include "chat/screens/composer/attachment_picker_content.h"
#include "chat/screens/composer/media_caption_screen.h"
#include "platform/async/spawn.h"
#include "platform/ui/floating_notice_host.h"
#include "platform/ui/router.h"
#include "shell/i18n/translations.h"
#include "shell/notices/app_snack_bar.h"

#include <QtWidgets/QWidget>

namespace tandrell::chat::screens {

ConversationAttachments::ConversationAttachments(ChatCubit& chat, QWidget* view,
                                                 ConversationAttachmentHooks hooks,
                                                 std::shared_ptr<FilePicker> picker)
    : QObject(view), chat_(chat), view_(view), hooks_(std::move(hooks)), picker_(std::move(picker)) {}

// Ends the lifetime first, so that a flow still waiting for a dialog or a send sees its token gone
// when it resumes, and stops.
ConversationAttachments::~ConversationAttachments() {
    lifetime_.end();
}

// The custom type relies on this list to tell the picker which files to offer; sendFile hands
// extensions over for this type only.
ConversationAttachments::Entry ConversationAttachments::documentEntry() {
    return {PickerFileType::custom,
            {QStringLiteral("pdf"), QStringLiteral("docx"), QStringLiteral("mp3"), QStringLiteral("txt"),
             QStringLiteral("zip"), QStringLiteral("wav"), QStringLiteral("ogg")}};
}

ConversationAttachments::Entry ConversationAttachments::photoEntry() {
    return {PickerFileType::image, {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png")}};
}

ConversationAttachments::Entry ConversationAttachments::videoEntry() {
    return {PickerFileType::video, {QStringLiteral("mp4")}};
}

std::optional<std::int64_t> ConversationAttachments::currentReplyId() const {
    return hooks_.replyId ? hooks_.replyId() : std::nullopt;
}

// The hook acts on the view's state, so it is skipped once the view is gone or hidden, for
// instance after the user has left the conversation.
void ConversationAttachments::clearReplyingTo() {
    if (view_ && view_->isVisible() && hooks_.clearReplyingTo) {
        hooks_.clearReplyingTo();
    }
}

void ConversationAttachments::notify(const QString& message) {
    if (platform::ui::FloatingNoticeHost* host =
            view_ ? platform::ui::FloatingNoticeHost::of(view_) : nullptr) {
        host->show(shell::appSnackBar(message));
    }
}

QCoro::Task<void> ConversationAttachments::handlePastedFiles(std::vector<PickedFile> files) {
    auto alive = lifetime_.token();
    // Read before the first wait, so the message answers what was being replied to when the files
    // were pasted.
    const std::optional<std::int64_t> replyId = currentReplyId();
    QCoro::Task<void> sending = sendPickedFiles(std::move(files), replyId);
    co_await sending;
    if (alive.gone("sendPickedFiles")) {
        co_return;
    }
    // Reached after a cancelled caption screen or a refused send as well, since sendPickedFiles
    // returns normally in those cases. The reply is then cleared and the flow reported as ended
    // all the same.
    clearReplyingTo();
    Q_EMIT flowEnded();
}

// Shows the caption screen, then posts the files it returns, which may differ from those passed
// in. Without files, a visible view or a selected conversation it does nothing.
QCoro::Task<void> ConversationAttachments::sendPickedFiles(std::vector<PickedFile> files,
                                                           std::optional<std::int64_t> replyId) {
    auto alive = lifetime_.token();
    // A reference into the chat state, which can change during a wait; it is used only before the
    // first one.
    const auto& selected = chat_.state().selectedConversation;
    if (files.empty() || !view_ || !view_->isVisible() || !selected) {
        co_return;
    }
    // Taken now: the user may open another conversation while the caption screen is up.
    const std::int64_t conversationId = selected->id;
    QCoro::Task<std::optional<MediaCaptionResult>> reviewing =
        showMediaCaptionScreen(view_, std::move(files));
    const std::optional<MediaCaptionResult> result = co_await reviewing;
    // The token is tested first. No result, or one without files, means there is nothing to send.
    if (alive.gone("showMediaCaptionScreen") || !result || result->files.empty()) {
        co_return;
    }
    // An empty caption is passed as none rather than as an empty string. The message text itself
    // stays empty, as the caption travels separately.
    std::optional<std::string> caption;
    if (!result->caption.isEmpty()) {
        caption = result->caption.toStdString();
    }
    try {
        std::optional<std::vector<PickedFile>> sent = result->files;
        QCoro::Task<void> posting =
            chat_.sendChatMessage(std::string(), conversationId, sent, replyId, caption);
        co_await posting;
    } catch (const ChatActionError& error) {
        if (alive.gone("sendChatMessage")) {
            co_return;
        }
        // Refused before anything was posted (a file gone meanwhile).
        notify(QString::fromUtf8(error.what()));
        co_return;
    }
    if (alive.gone("sendChatMessage")) {
        co_return;
    }
    // Runs only after a send that did not throw, so a refused one leaves the scroll position
    // alone.
    if (hooks_.scrollToBottom) {
        hooks_.scrollToBottom();
    }
}

void ConversationAttachments::toggleAttachmentModal() {
    platform::ui::Router* router = view_ ? platform::ui::Router::of(view_) : nullptr;
    if (router == nullptr) {
        return;
    }
    // The key can still be set after the dialog was closed by other means. The router's close then
    // gives false, and the code goes on to open a new dialog instead of needing a second click.
    if (dialogKey_ && router->close(*dialogKey_)) {
        dialogKey_.reset();
        return;
    }
    auto alive = lifetime_.token();
    const auto choose = [this, alive, router](Entry entry) {
        // The dialog's buttons hold this function and may call it after this object is gone, so
        // the token is checked before any member is used.
        if (!alive) {
            return;
        }
        // The dialog is closed before the entry starts, so the file picker does not open on top of
        // it.
        if (dialogKey_) {
            router->close(*dialogKey_);
            dialogKey_.reset();
        }
        platform::async::spawn(runEntry(std::move(entry)), "attachment entry");
    };
    platform::ui::DialogFactory factory = [this,
                                           choose](const platform::ui::DialogHandle& handle) -> QWidget* {
        // The key is known only once the router calls the factory; it is kept so that a toggle or
        // a chosen entry can close this dialog.
        dialogKey_ = handle.key();
        AttachmentPickerContent::Actions actions;
        actions.close = [handle] {
            handle.close();
        };
        actions.document = [choose] {
            choose(documentEntry());
        };
        actions.photo = [choose] {
            choose(photoEntry());
        };
        actions.video = [choose] {
            choose(videoEntry());
        };
        return new AttachmentPickerContent(std::move(actions));
    };
    platform::ui::DialogOptions options;
    options.width = kDialogWidth;
    platform::async::spawn(router->showDialog(factory, options), "attachment dialog");
}

// The picker's counterpart of handlePastedFiles: the reply target is taken before the picker
// opens, and the flow ends the same way when the user picks nothing.
QCoro::Task<void> ConversationAttachments::runEntry(Entry entry) {
    auto alive = lifetime_.token();
    const std::optional<std::int64_t> replyId = currentReplyId();
    QCoro::Task<void> sending = sendFile(entry.type, entry.extensions, replyId);
    co_await sending;
    if (alive.gone("sendFile")) {
        co_return;
    }
    clearReplyingTo();
    Q_EMIT flowEnded();
}

QCoro::Task<void> ConversationAttachments::sendFile(PickerFileType type, QStringList extensions,
                                                    std::optional<std::int64_t> replyId) {
    auto alive = lifetime_.token();
    const std::string line = "Sending file of type: " + pickerFileTypeName(type).toStdString() +
                             " with extensions: [" + extensions.join(QStringLiteral(", ")).toStdString() +
                             "]";
    chat_.logger().info(line);
    if (!view_) {
        co_return;
    }
    FilePickerRequest request;
    request.title = shell::I18nContextX::t(view_, QStringLiteral("selectFiles"));
    request.type = type;
    // For images and videos the type alone is passed on, and their extensions appear only in the
    // log line above.
    if (type == PickerFileType::custom) {
        request.extensions = extensions;
    }
    // A local share keeps the picker alive during the wait, even if this object and its own share
    // are destroyed meanwhile.
    std::shared_ptr<FilePicker> picker = picker_;
    QWidget* parent = view_->window();
    QCoro::Task<std::vector<PickedFile>> picking = picker->pickFiles(parent, request);
    std::vector<PickedFile> files = co_await picking;
    if (alive.gone("pickFiles") || files.empty()) {
        co_return;
    }
    QCoro::Task<void> sending = sendPickedFiles(std::move(files), replyId);
    co_await sending;
}

}  // namespace tandrell::chat::screens
