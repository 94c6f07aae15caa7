// The client's messages: shown at once under a temporary id, posted, then replaced by the server's echo or
// marked failed until retried or discarded.
#include "accounts/auth_cubit.h"
#include "chat/engine/chat_cubit.h"
#include "chat/engine/chat_errors.h"
#include "chat/engine/chat_mime.h"
#include "chat/engine/chat_session.h"
#include "chat/engine/session_failure.h"
#include "core/logging/logger_repository.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <random>

namespace tandrell::chat {

using core::models::GetChatMessagesItemReadDeliveryInfo;
using core::models::JsonValue;

namespace {

using Receipts = OrderedMap<std::string, GetChatMessagesItemReadDeliveryInfo>;

std::string temporaryId() {
    static std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<std::int64_t> random(0, 999'999'998);
    return std::to_string(QDateTime::currentMSecsSinceEpoch() + random(generator));
}

// Read now, so that a file that is gone fails the send before anything is shown.
ChatCubit::FilePart prepare(const PickedFile& file, const std::string& mimeType) {
    ChatCubit::FilePart part;
    part.fileName = file.name;
    part.contentType = QString::fromStdString(mimeType);
    if (file.bytes) {
        part.bytes = *file.bytes;
        return part;
    }
    QFile source(file.path);
    if (!source.open(QIODevice::ReadOnly)) {
        throw ChatActionError("Cannot read the file " + file.name.toStdString() + ": " +
                              source.errorString().toStdString());
    }
    part.bytes = source.readAll();
    return part;
}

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

std::vector<ChatCubit::FilePart> prepareAll(const std::optional<std::vector<PickedFile>>& files,
                                            std::vector<ChatCubit::Media>* attachments) {
    std::vector<ChatCubit::FilePart> parts;
    for (const PickedFile& file : files.value_or(std::vector<PickedFile>{})) {
        const std::string mimeType = mimeTypeOfPath(file.path);
        parts.push_back(prepare(file, mimeType));
        if (attachments != nullptr) {
            attachments->push_back(localAttachment(file, mimeType));
        }
    }
    return parts;
}

Receipts unreadEntries(const std::vector<std::int64_t>& ids, std::optional<std::int64_t> except) {
    Receipts receipts;
    for (std::int64_t id : ids) {
        if (id != except) {
            receipts.insertOrAssign(std::to_string(id), GetChatMessagesItemReadDeliveryInfo{});
        }
    }
    return receipts;
}

bool hasTempId(const GetChatMessagesItem& message, const std::string& tempId) {
    const auto& id = message.id.json();
    return id.is_string() ? id.get<std::string>() == tempId : id.dump() == tempId;
}

}  // namespace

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

QCoro::Task<void> ChatCubit::sendChatMessage(std::string content, std::int64_t conversationId,
                                             std::optional<std::vector<PickedFile>> files,
                                             std::optional<std::int64_t> replyToMessageId,
                                             std::optional<std::string> caption) {
    if (!state().selectedConversation) {
        throw ChatActionError("No conversation is open");
    }
    const std::string tempId = temporaryId();
    std::vector<Media> attachments;
    std::vector<FilePart> parts = prepareAll(files, &attachments);

    OutgoingSend send;
    send.conversationId = conversationId;
    send.content = content;
    send.files = files;
    send.replyToMessageId = replyToMessageId;
    send.caption = caption;

    GetChatMessagesItem& message = send.message;
    message.id = JsonValue{core::models::Json(tempId)};
    message.content = content;
    message.createdAt = core::DateTime::now();
    message.conversationId = state().selectedConversation->id;
    message.media = attachments;
    message.senderClientId = auth_.state().clientId;
    message.messageType = files ? "media" : "text";
    message.replyToMessageId = replyToMessageId;
    message.caption = caption;
    const auto& thread = state().selectedConversationMessages;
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
    message = withOutgoingReceiptPreview(std::move(message));

    ChatState next = state();
    next.selectedConversationMessages = addMessage(next.selectedConversationMessages, message);
    if (const GetChatItem* listed = next.conversations.find(conversationId)) {
        GetChatItem changed = *listed;
        send.previousLastMessage = changed.lastMessage;
        changed.lastMessage = message;
        next.conversations.insertOrAssign(conversationId, std::move(changed));
    }
    emit(std::move(next));
    session_->sends.insert_or_assign(tempId, std::move(send));
    QCoro::Task<void> posting = postMessage(tempId, std::move(parts));
    co_await posting;
}

QCoro::Task<void> ChatCubit::retrySendChatMessage(std::string tempId) {
    const auto found = session_->sends.find(tempId);
    if (found == session_->sends.end() || !found->second.failed) {
        co_return;
    }
    OutgoingSend& send = found->second;
    std::vector<FilePart> parts = prepareAll(send.files, nullptr);
    send.failed = false;
    ChatState next = state();
    std::erase(next.failedMessageIds, tempId);
    if (const GetChatItem* listed = next.conversations.find(send.conversationId)) {
        GetChatItem changed = *listed;
        send.previousLastMessage = changed.lastMessage;
        changed.lastMessage = send.message;
        next.conversations.insertOrAssign(send.conversationId, std::move(changed));
    }
    emit(std::move(next));
    QCoro::Task<void> posting = postMessage(tempId, std::move(parts));
    co_await posting;
}

QCoro::Task<void> ChatCubit::postMessage(std::string tempId, std::vector<FilePart> parts) {
    auto alive = sessionToken();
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
        sent = answer.has_value();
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
    send.failed = true;
    ChatState next = state();
    if (!next.isFailed(tempId)) {
        next.failedMessageIds.push_back(tempId);
    }
    if (const GetChatItem* listed = next.conversations.find(send.conversationId);
        listed && listed->lastMessage && hasTempId(*listed->lastMessage, tempId)) {
        GetChatItem changed = *listed;
        changed.lastMessage = send.previousLastMessage;
        next.conversations.insertOrAssign(send.conversationId, std::move(changed));
    }
    emit(std::move(next));
}

void ChatCubit::discardFailedMessage(const std::string& tempId) {
    const auto found = session_->sends.find(tempId);
    if (found == session_->sends.end() || !found->second.failed) {
        return;
    }
    session_->sends.erase(found);
    ChatState next = state();
    std::erase(next.failedMessageIds, tempId);
    std::erase_if(next.selectedConversationMessages,
                  [&tempId](const GetChatMessagesItem& message) { return hasTempId(message, tempId); });
    emit(std::move(next));
}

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

void ChatCubit::updateTempMessageId(std::optional<std::int64_t> serverId, const std::vector<Status>& statuses,
                                    const GetChatMessagesItem& message, std::optional<std::string> tempId) {
    if (!tempId || !serverId) {
        return;
    }
    session_->sends.erase(*tempId);
    ChatState next = state();
    std::erase(next.failedMessageIds, *tempId);
    std::optional<GetChatMessagesItem> merged;
    for (GetChatMessagesItem& shown : next.selectedConversationMessages) {
        if (hasTempId(shown, *tempId)) {
            GetChatMessagesItem echoed = message;
            echoed.id = JsonValue{core::models::Json(*serverId)};
            shown = mergeStatusesIntoMessage(std::move(echoed), *serverId, statuses);
            merged = shown;
        }
    }
    Conversations conversations = next.conversations;
    for (const auto& [id, conversation] : next.conversations) {
        if (!conversation.lastMessage || !hasTempId(*conversation.lastMessage, *tempId)) {
            continue;
        }
        GetChatItem changed = conversation;
        if (merged) {
            changed.lastMessage = merged;
        } else {
            changed.lastMessage->id = JsonValue{core::models::Json(*serverId)};
        }
        conversations.insertOrAssign(id, std::move(changed));
    }
    next.conversations = std::move(conversations);
    emit(std::move(next));
}

}  // namespace tandrell::chat
