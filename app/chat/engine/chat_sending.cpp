// The client's messages: shown at once under a temporary id, posted, then replaced by the server's echo or
// marked failed until retried or discarded.
#include "accounts/auth_cubit.h"
#include "chat/engine/chat_cubit.h"
#include "chat/engine/chat_errors.h"
#include "chat/engine/chat_mime.h"
#include "chat/engine/chat_session.h"
#include "chat/engine/session_failure.h"
#include "core/logging/logger_repository.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <random>
#include <variant>

namespace tandrell::chat {

using core::models::GetChatMessagesItemReadDeliveryInfo;
using core::models::JsonValue;

namespace {

using Receipts = OrderedMap<std::string, GetChatMessagesItemReadDeliveryInfo>;

// The current time in milliseconds plus a random offset, as decimal text: a clock of 1700000000000
// and an offset of 250 give "1700000000250". The offset makes it unlikely that two sends in the
// same millisecond share an id. The generator is seeded once and kept between calls.
std::string temporaryId() {
    static std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<std::int64_t> random(0, 999'999'998);
    return std::to_string(QDateTime::currentMSecsSinceEpoch() + random(generator));
}

// Describes the file without opening it: the size stays 0 and localPath holds the path on this
// device. The entry serves until the server's echo replaces the whole message.
ChatCubit::Media localAttachment(const PickedFile& file, const std::string& mimeType) {
    ChatCubit::Media media;
    media.name = attachmentNameOf(file.path).toStdString();
    media.size = 0;
    media.type = resolveFileType(mimeType);
    media.url = "";
    media.localPath = file.path.toStdString();
    media.mimeType = mimeType;
    return media;
}

// The file's content, or why it cannot be read. Runs on a worker thread.
std::variant<QByteArray, std::string> readFile(const QString& path) {
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly)) {
        return source.errorString().toStdString();
    }
    QByteArray bytes = source.readAll();
    // readAll gives an empty array both for an empty file and for a failed read; the error state
    // tells the two apart.
    if (source.error() != QFileDevice::NoError) {
        return source.errorString().toStdString();
    }
    return bytes;
}

// Every file is read on a worker thread, all at the same time, so that a large one does not hold up the
// window; one that cannot be read fails the send before anything is shown.
QCoro::Task<std::vector<ChatCubit::FilePart>> prepareAll(std::optional<std::vector<PickedFile>> files) {
    std::vector<PickedFile> picked = files.value_or(std::vector<PickedFile>{});
    std::vector<QFuture<std::variant<QByteArray, std::string>>> reads;
    reads.reserve(picked.size());
    for (const PickedFile& file : picked) {
        if (!file.bytes) {
            // The path is copied into the task, so the worker thread does not depend on this
            // coroutine's data.
            reads.push_back(QtConcurrent::run(readFile, file.path));
        } else {
            // An empty placeholder for a file whose bytes are already here. It keeps reads[i] in
            // step with picked[i] and is not awaited below.
            reads.emplace_back();
        }
    }
    std::vector<ChatCubit::FilePart> parts;
    parts.reserve(picked.size());
    for (std::size_t i = 0; i < picked.size(); ++i) {
        ChatCubit::FilePart part;
        part.fileName = picked[i].name;
        // Taken from the path, not from the displayed name; an unknown extension gives
        // kUnknownMimeType.
        part.contentType = QString::fromStdString(mimeTypeOfPath(picked[i].path));
        if (picked[i].bytes) {
            part.bytes = *picked[i].bytes;
        } else {
            // Reads run side by side but are awaited in the order picked, so the parts keep that
            // order. If the first and third files cannot be read, the error names the first.
            std::variant<QByteArray, std::string> read = co_await reads[i];
            if (auto* reason = std::get_if<std::string>(&read)) {
                throw ChatActionError("Cannot read the file " + picked[i].name.toStdString() + ": " +
                                      *reason);
            }
            part.bytes = std::get<QByteArray>(std::move(read));
        }
        parts.push_back(std::move(part));
    }
    co_return parts;
}

// Uses the same mimeTypeOfPath as prepareAll, so the type shown and the type uploaded agree. No
// files give an empty list.
std::vector<ChatCubit::Media> attachmentsOf(const std::optional<std::vector<PickedFile>>& files) {
    std::vector<ChatCubit::Media> attachments;
    for (const PickedFile& file : files.value_or(std::vector<PickedFile>{})) {
        attachments.push_back(localAttachment(file, mimeTypeOfPath(file.path)));
    }
    return attachments;
}

// One unread, undelivered receipt per id, except the given one: ids 4 and 9 without 9 leave just
// "4". An empty except equals no id, so all of them are kept.
Receipts unreadEntries(const std::vector<std::int64_t>& ids, std::optional<std::int64_t> except) {
    Receipts receipts;
    for (std::int64_t id : ids) {
        if (id != except) {
            receipts.insertOrAssign(std::to_string(id), GetChatMessagesItemReadDeliveryInfo{});
        }
    }
    return receipts;
}

// An id may be stored as text or as a number. Text is compared directly, because dump() would put
// quotes around it; the number 123 dumps as 123 and so matches "123".
bool hasTempId(const GetChatMessagesItem& message, const std::string& tempId) {
    const auto& id = message.id.json();
    return id.is_string() ? id.get<std::string>() == tempId : id.dump() == tempId;
}

}  // namespace

// Gives a new message unread receipts for the conversation's participants, leaving out this
// client, its sender. The listed conversation is preferred, then the open one; with neither, the
// message comes back unchanged.
GetChatMessagesItem ChatCubit::withOutgoingReceiptPreview(GetChatMessagesItem message) const {
    const GetChatItem* conversation = state().conversations.find(message.conversationId);
    if (conversation == nullptr && state().selectedConversation) {
        conversation = &*state().selectedConversation;
    }
    if (conversation == nullptr) {
        return message;
    }
    message.agentsReadDeliveredMap = unreadEntries(conversation->userParticipants, std::nullopt);
    message.clientsReadDeliveredMap = unreadEntries(conversation->clientParticipants, auth_.state().clientId);
    return message;
}

// Adds the receipts of the statuses that belong to messageId; receipts of other recipients stay,
// and a later status for the same recipient replaces an earlier one. If both maps are still empty
// afterwards, the open conversation's participants are entered as unread, as in the preview shown
// while sending.
GetChatMessagesItem ChatCubit::mergeStatusesIntoMessage(GetChatMessagesItem message, std::int64_t messageId,
                                                        const std::vector<Status>& statuses) const {
    for (const Status& status : statuses) {
        if (status.messageId != messageId) {
            continue;
        }
        GetChatMessagesItemReadDeliveryInfo receipt;
        receipt.isRead = status.isRead;
        receipt.isDelivered = status.isDelivered;
        receipt.readAt = status.readAt;
        receipt.deliveredAt = status.deliveredAt;
        if (status.recipientAgentId) {
            message.agentsReadDeliveredMap.insertOrAssign(std::to_string(*status.recipientAgentId), receipt);
        }
        if (status.recipientClientId) {
            message.clientsReadDeliveredMap.insertOrAssign(std::to_string(*status.recipientClientId),
                                                           receipt);
        }
    }
    if (message.agentsReadDeliveredMap.empty() && message.clientsReadDeliveredMap.empty() &&
        state().selectedConversation) {
        const GetChatItem& open = *state().selectedConversation;
        message.agentsReadDeliveredMap = unreadEntries(open.userParticipants, std::nullopt);
        message.clientsReadDeliveredMap = unreadEntries(open.clientParticipants, auth_.state().clientId);
    }
    return message;
}

// Reads the files first, then shows the message in the thread and the list, records the send and
// posts it. The temporary id ties these together: it is the message's id, the key in sends and a
// value passed to the server. A failed post does not throw to the caller; it ends in
// markSendFailed.
QCoro::Task<void> ChatCubit::sendChatMessage(std::string content, std::int64_t conversationId,
                                             std::optional<std::vector<PickedFile>> files,
                                             std::optional<std::int64_t> replyToMessageId,
                                             std::optional<std::string> caption) {
    if (!state().selectedConversation) {
        throw ChatActionError("No conversation is open");
    }
    auto alive = sessionToken();
    const std::string tempId = temporaryId();
    // Remembered before the files are read, because the user may open another conversation during
    // that wait.
    const std::int64_t openId = state().selectedConversation->id;
    QCoro::Task<std::vector<FilePart>> preparing = prepareAll(files);
    std::vector<FilePart> parts = co_await preparing;
    if (alive.gone("reading the files to send")) {
        co_return;
    }

    OutgoingSend send;
    send.conversationId = conversationId;
    send.content = content;
    send.files = files;
    send.replyToMessageId = replyToMessageId;
    send.caption = caption;

    // A reference into send, so what is filled in below is also what a retry shows again.
    GetChatMessagesItem& message = send.message;
    message.id = JsonValue{core::models::Json(tempId)};
    message.content = content;
    message.createdAt = core::DateTime::now();
    message.conversationId = openId;
    message.media = attachmentsOf(files);
    message.senderClientId = auth_.state().clientId;
    message.messageType = files ? "media" : "text";
    message.replyToMessageId = replyToMessageId;
    message.caption = caption;
    const auto& thread = state().selectedConversationMessages;
    // Looks for the message replied to, so its sender and text can be quoted at once. If it is not
    // in the loaded thread, or this is no reply, the quoted fields stay unset and replyToMessageId
    // alone is carried.
    const auto replied = std::find_if(thread.begin(), thread.end(), [&](const GetChatMessagesItem& other) {
        return replyToMessageId && other.id == JsonValue{core::models::Json(*replyToMessageId)};
    });
    if (replied != thread.end()) {
        message.replyToSenderUserName = replied->senderUserName;
        message.replyToSenderClientName = replied->senderClientName;
        message.replyToMessageContent = replied->content;
        message.replyToMessageType = replied->messageType;
        message.replyToSenderAgentId = replied->senderAgentId;
        message.replyToSenderClientId = replied->senderClientId;
    }
    // Done before the message is copied into the thread and the list, so both copies and the
    // stored send have the same receipts.
    message = withOutgoingReceiptPreview(std::move(message));

    ChatState next = state();
    // Another conversation opened while the files were read: the message is not shown in its thread.
    if (next.selectedConversation && next.selectedConversation->id == openId) {
        next.selectedConversationMessages = addMessage(next.selectedConversationMessages, message);
    }
    if (const GetChatItem* listed = next.conversations.find(conversationId)) {
        GetChatItem changed = *listed;
        // Kept so that markSendFailed can put the earlier last message back.
        send.previousLastMessage = changed.lastMessage;
        changed.lastMessage = message;
        next.conversations.insertOrAssign(conversationId, std::move(changed));
    }
    emit(std::move(next));
    // Must come before postMessage, which looks the entry up with at() and would throw without it.
    // The reference message points into the moved send and must not be used after this.
    session_->sends.insert_or_assign(tempId, std::move(send));
    QCoro::Task<void> posting = postMessage(tempId, std::move(parts));
    co_await posting;
}

// The retried message moves to now, where the server will put it.
QCoro::Task<void> ChatCubit::retrySendChatMessage(std::string tempId) {
    // Accepts a failed send alone, so one that is still being posted is not posted twice.
    const auto found = session_->sends.find(tempId);
    if (found == session_->sends.end() || !found->second.failed) {
        co_return;
    }
    auto alive = sessionToken();
    // A file that can no longer be read throws here, before anything has changed: the message
    // stays marked failed and can be retried or discarded.
    QCoro::Task<std::vector<FilePart>> preparing = prepareAll(found->second.files);
    std::vector<FilePart> parts = co_await preparing;
    if (alive.gone("reading the files to send again")) {
        co_return;
    }
    // Looked up again because the entry may have been erased during the wait, which would leave
    // the first iterator dangling. Two retries can both be reading files; the first to arrive here
    // clears failed, and the second then leaves.
    const auto again = session_->sends.find(tempId);
    if (again == session_->sends.end() || !again->second.failed) {
        co_return;  // discarded, retried or echoed meanwhile
    }
    OutgoingSend& send = again->second;
    send.failed = false;
    send.message.createdAt = core::DateTime::now();
    ChatState next = state();
    std::erase(next.failedMessageIds, tempId);
    auto& thread = next.selectedConversationMessages;
    // Taken out and added again, so that it moves to its new time. If the thread shown does not
    // contain it, nothing is added, and the message cannot turn up in another conversation.
    if (erase_if(thread, [&tempId](const GetChatMessagesItem& shown) { return hasTempId(shown, tempId); })) {
        thread = addMessage(thread, send.message);
    }
    if (const GetChatItem* listed = next.conversations.find(send.conversationId)) {
        GetChatItem changed = *listed;
        // Stored anew, since the list may show a different last message than at the first attempt.
        send.previousLastMessage = changed.lastMessage;
        changed.lastMessage = send.message;
        next.conversations.insertOrAssign(send.conversationId, std::move(changed));
    }
    emit(std::move(next));
    QCoro::Task<void> posting = postMessage(tempId, std::move(parts));
    co_await posting;
}

// Posts a send already recorded in sends and marks it failed if that does not succeed. Success
// leaves the message under its temporary id; updateTempMessageId gives it the server's id.
QCoro::Task<void> ChatCubit::postMessage(std::string tempId, std::vector<FilePart> parts) {
    auto alive = sessionToken();
    // Used just to fill the request below. The echo may erase this entry while the call runs, so
    // the reference must not be used after the wait.
    const OutgoingSend& send = session_->sends.at(tempId);
    std::function<QCoro::Task<core::models::Json>()> request =
        [this, conversationId = send.conversationId, content = send.content, tempId,
         replyTo = send.replyToMessageId, caption = send.caption, parts = std::move(parts)] {
            return repository_.sendChatMessage(conversationId, content, tempId, replyTo, caption, parts);
        };
    bool sent = false;
    try {
        QCoro::Task<std::optional<core::models::Json>> guarded = guardedCall(std::move(request));
        const std::optional<core::models::Json> answer = co_await guarded;
        // No answer from guardedCall counts as a failed send, just like an exception.
        sent = answer.has_value();
        if (sent && !alive.gone("sendChatMessage")) {
            // The echo may have arrived before this answer and erased the entry; then there is
            // nothing to note.
            if (const auto posted = session_->sends.find(tempId); posted != session_->sends.end()) {
                posted->second.posted = true;
            }
        }
    } catch (...) {
        if (alive.gone("sendChatMessage")) {
            co_return;
        }
        logger_.error("Error sending chat message: " + failureText(std::current_exception()));
    }
    if (alive.gone("sendChatMessage")) {
        co_return;
    }
    if (!sent) {
        markSendFailed(tempId);
    }
}

// An echo that came first has already taken the message's place: nothing to mark.
void ChatCubit::markSendFailed(const std::string& tempId) {
    const auto found = session_->sends.find(tempId);
    if (found == session_->sends.end()) {
        return;
    }
    OutgoingSend& send = found->second;
    // The entry stays in sends with its content and files, which is what a retry or
    // restoreFailedMessages works from.
    send.failed = true;
    ChatState next = state();
    // Keeps the id from being listed twice.
    if (!next.isFailed(tempId)) {
        next.failedMessageIds.push_back(tempId);
    }
    // The earlier last message is put back only while the list still shows this send; a newer
    // message that took its place stays. If there was none before, the conversation has none
    // again.
    if (const GetChatItem* listed = next.conversations.find(send.conversationId);
        listed && listed->lastMessage && hasTempId(*listed->lastMessage, tempId)) {
        GetChatItem changed = *listed;
        changed.lastMessage = send.previousLastMessage;
        next.conversations.insertOrAssign(send.conversationId, std::move(changed));
    }
    emit(std::move(next));
}

// Removes a failed send from sends, the failed ids and the thread. The conversation list needs no
// change, because markSendFailed has already put the earlier last message back. A send still being
// posted cannot be discarded.
void ChatCubit::discardFailedMessage(const std::string& tempId) {
    const auto found = session_->sends.find(tempId);
    if (found == session_->sends.end() || !found->second.failed) {
        return;
    }
    // Erased for good, or restoreFailedMessages would bring the message back. tempId is still used
    // below, so the caller must not pass a reference to this entry's own key.
    session_->sends.erase(found);
    ChatState next = state();
    std::erase(next.failedMessageIds, tempId);
    erase_if(next.selectedConversationMessages,
             [&tempId](const GetChatMessagesItem& message) { return hasTempId(message, tempId); });
    emit(std::move(next));
}

// Puts the open conversation's failed messages into a thread the caller is building. It changes
// next and emits nothing, so the caller must emit. Sends that are still being posted are left out.
void ChatCubit::restoreFailedMessages(ChatState& next) const {
    if (!next.selectedConversation) {
        return;
    }
    for (const auto& [tempId, send] : session_->sends) {
        if (send.failed && send.message.conversationId == next.selectedConversation->id) {
            next.selectedConversationMessages = addMessage(next.selectedConversationMessages, send.message);
        }
    }
}

// This device's send: still waiting for its echo, or shown in the thread or the list under its temporary id.
bool ChatCubit::isOwnSend(const std::string& tempId) const {
    if (session_->sends.contains(tempId)) {
        return true;
    }
    const ChatState& current = state();
    const auto carries = [&tempId](const GetChatMessagesItem& message) {
        return hasTempId(message, tempId);
    };
    // The entry in sends may be gone while a message still carries the temporary id, so the thread
    // and then each listed last message are searched too.
    if (std::any_of(current.selectedConversationMessages.begin(), current.selectedConversationMessages.end(),
                    carries)) {
        return true;
    }
    return std::any_of(current.conversations.begin(), current.conversations.end(), [&](const auto& entry) {
        return entry.second.lastMessage && carries(*entry.second.lastMessage);
    });
}

// Swaps the temporary message for the server's echo in the thread and the list. Both ids are
// needed; without either one nothing changes.
void ChatCubit::updateTempMessageId(std::optional<std::int64_t> serverId, const std::vector<Status>& statuses,
                                    const GetChatMessagesItem& message, std::optional<std::string> tempId) {
    if (!tempId || !serverId) {
        return;
    }
    // Erased first, so a failure reported by postMessage after the echo finds no entry and marks
    // nothing.
    session_->sends.erase(*tempId);
    ChatState next = state();
    std::erase(next.failedMessageIds, *tempId);
    std::optional<GetChatMessagesItem> merged;
    auto& thread = next.selectedConversationMessages;
    const auto isTemporary = [&tempId](const GetChatMessagesItem& shown) {
        return hasTempId(shown, *tempId);
    };
    // merged gets a value only if the open thread showed the message; the list update below
    // depends on that.
    if (erase_if(thread, isTemporary) > 0) {
        GetChatMessagesItem echoed = message;
        echoed.id = JsonValue{core::models::Json(*serverId)};
        merged = mergeStatusesIntoMessage(std::move(echoed), *serverId, statuses);
        // Where the server's time puts it, as a reload would; in place of a copy a page brought already.
        const auto loaded = std::find_if(thread.begin(), thread.end(), [&](const GetChatMessagesItem& shown) {
            return shown.id == merged->id;
        });
        // A page loaded meanwhile may already hold the message under its server id. Replacing that
        // copy in place avoids showing it twice: if the temporary message becomes 42 and 42 is
        // there, one 42 remains.
        if (loaded != thread.end()) {
            thread.set(static_cast<std::size_t>(loaded - thread.begin()), *merged);
        } else {
            thread = addMessage(thread, *merged);
        }
    }
    // Changes go into a copy, so inserting does not disturb the loop over the original.
    Conversations conversations = next.conversations;
    for (const auto& [id, conversation] : next.conversations) {
        if (!conversation.lastMessage || !hasTempId(*conversation.lastMessage, *tempId)) {
            continue;
        }
        GetChatItem changed = conversation;
        if (merged) {
            changed.lastMessage = merged;
        } else {
            // The message was not in the open thread, so no merged version exists: the local text
            // and receipts stay, and just the id becomes the server's. Later comparisons by id,
            // such as an edit in updateConversationLastMessage, can then match it.
            changed.lastMessage->id = JsonValue{core::models::Json(*serverId)};
        }
        conversations.insertOrAssign(id, std::move(changed));
    }
    next.conversations = std::move(conversations);
    emit(std::move(next));
}

}  // namespace tandrell::chat
