// Read state both ways, and the list's last message kept in step with the thread.
#include "chat/engine/chat_cubit.h"
#include "chat/engine/chat_session.h"

#include <map>

namespace tandrell::chat {

using core::models::GetChatMessagesItemReadDeliveryInfo;
using core::models::JsonValue;

namespace {

// The server's numeric id, or nothing for a message still under its temporary id, which
// chat_sending.cpp stores as a JSON string. Such a message therefore matches no status.
std::optional<std::int64_t> serverIdOf(const JsonValue& id) {
    const auto& json = id.json();
    if (json.is_number_integer()) {
        return json.get<std::int64_t>();
    }
    return std::nullopt;
}

// Carries over the two flags alone; the read and delivery times keep their defaults, unlike in
// mergeStatusesIntoMessage.
GetChatMessagesItemReadDeliveryInfo receiptOf(const core::models::ChatMessageStatus& status) {
    GetChatMessagesItemReadDeliveryInfo receipt;
    receipt.isRead = status.isRead;
    receipt.isDelivered = status.isDelivered;
    return receipt;
}

}  // namespace

// Tells the server that the open conversation was read, then reloads its summary. Without an open
// conversation, or when guardedCall gives no answer, nothing is refreshed.
QCoro::Task<void> ChatCubit::markMessagesAsRead() {
    if (!state().selectedConversation) {
        co_return;
    }
    auto alive = sessionToken();
    // Fixed before the wait, so the refresh concerns the conversation that was marked even if
    // another one is opened meanwhile.
    const std::int64_t conversationId = state().selectedConversation->id;
    std::function<QCoro::Task<core::models::Json>()> request = [this, conversationId] {
        return repository_.markMessagesAsRead(conversationId);
    };
    QCoro::Task<std::optional<core::models::Json>> marking = guardedCall(std::move(request));
    const std::optional<core::models::Json> marked = co_await marking;
    if (alive.gone("markMessagesAsRead") || !marked) {
        co_return;
    }
    // The fresh summary brings the new unread count.
    QCoro::Task<void> refreshing = updateConversation(conversationId);
    co_await refreshing;
}

// Marks every message of the open thread as read and delivered, with or without a status of its
// own; a status adds the receipt of its recipient. conversationId is used just for the list entry
// synced at the end, while the messages changed are those of the open thread.
void ChatCubit::markCurrentConversationMessagesAsRead(std::int64_t conversationId,
                                                      const std::vector<Status>& statuses) {
    // Holds pointers into statuses, which outlives this map; the map must not be kept beyond the
    // call.
    std::map<std::int64_t, const Status*> byMessage;
    for (const Status& status : statuses) {
        byMessage[status.messageId] = &status;  // a later status replaces an earlier one
    }
    ChatState next = state();
    // Only the messages the read changes are copied; those read before stay shared.
    next.selectedConversationMessages.update(
        [&byMessage](const GetChatMessagesItem& message) -> std::optional<GetChatMessagesItem> {
            const auto id = serverIdOf(message.id);
            const auto found = id ? byMessage.find(*id) : byMessage.end();
            const Status* status = found != byMessage.end() ? found->second : nullptr;
            // The cheap way out, taken before any copy: with no status and both flags set, nothing
            // can change. With a status the receipts may differ, so the comparison further down
            // decides.
            if (status == nullptr && message.isRead && message.isDelivered) {
                return std::nullopt;
            }
            GetChatMessagesItem read = message;
            if (status != nullptr && status->recipientAgentId) {
                read.agentsReadDeliveredMap.insertOrAssign(std::to_string(*status->recipientAgentId),
                                                           receiptOf(*status));
            }
            if (status != nullptr && status->recipientClientId) {
                read.clientsReadDeliveredMap.insertOrAssign(std::to_string(*status->recipientClientId),
                                                            receiptOf(*status));
            }
            read.isRead = true;
            read.isDelivered = true;
            // A repeated status yields an equal copy. Dropping it keeps the original message
            // shared.
            if (read == message) {
                return std::nullopt;
            }
            return read;
        });
    emit(std::move(next));
    // Must follow the emit, because the sync reads the thread from state().
    syncConversationLastMessageFromThread(conversationId);
}

// Copies the thread's version of the last message into the conversation list. It emits nothing
// when the conversation is not listed, has no last message, or that message is not in the loaded
// thread.
void ChatCubit::syncConversationLastMessageFromThread(std::int64_t conversationId) {
    const GetChatItem* conversation = state().conversations.find(conversationId);
    if (conversation == nullptr || !conversation->lastMessage) {
        return;
    }
    const auto& thread = state().selectedConversationMessages;
    // From the newest: the last message is nearly always at the end of the thread.
    const auto match = std::find_if(thread.rbegin(), thread.rend(), [&](const GetChatMessagesItem& message) {
        return message.id == conversation->lastMessage->id;
    });
    if (match == thread.rend()) {
        return;
    }
    // The pointer and the iterator refer into the current state, so both are copied from before
    // the emit replaces it.
    GetChatItem synced = *conversation;
    synced.lastMessage = *match;
    Conversations conversations = state().conversations;
    conversations.insertOrAssign(conversationId, std::move(synced));
    emit(withConversations(std::move(conversations)));
}

// Works on the list entry alone, without needing the thread to be loaded. A listed conversation
// without a last message is emitted unchanged.
void ChatCubit::markConversationLastMessageAsRead(std::int64_t conversationId) {
    const GetChatItem* conversation = state().conversations.find(conversationId);
    if (conversation == nullptr) {
        return;
    }
    GetChatItem marked = *conversation;
    if (marked.lastMessage) {
        marked.lastMessage = markMessageReadInMaps(std::move(*marked.lastMessage));
    }
    Conversations conversations = state().conversations;
    conversations.insertOrAssign(conversationId, std::move(marked));
    emit(withConversations(std::move(conversations)));
}

// Sets both flags on the message and on each receipt it already has. Recipients without a receipt
// get none, and read or delivery times are left as they were.
GetChatMessagesItem ChatCubit::markMessageReadInMaps(GetChatMessagesItem message) {
    const auto markAll = [](OrderedMap<std::string, GetChatMessagesItemReadDeliveryInfo>& receipts) {
        OrderedMap<std::string, GetChatMessagesItemReadDeliveryInfo> read;
        for (const auto& [id, receipt] : receipts) {
            GetChatMessagesItemReadDeliveryInfo marked = receipt;
            marked.isRead = true;
            marked.isDelivered = true;
            // The ids come from another map and so cannot repeat, which is what appendUnique
            // relies on; the order of the receipts is kept.
            read.appendUnique(id, std::move(marked));
        }
        receipts = std::move(read);
    };
    markAll(message.agentsReadDeliveredMap);
    markAll(message.clientsReadDeliveredMap);
    message.isRead = true;
    message.isDelivered = true;
    return message;
}

// Handles two changes to a list entry: a deletion, which brings the new last message, and an edit,
// which counts only if it concerns the message shown. With message 7 shown last, an edit of
// message 5 changes nothing and emits nothing.
void ChatCubit::updateConversationLastMessage(std::int64_t conversationId, std::optional<std::string> content,
                                              bool deleted, std::optional<GetChatMessagesItem> lastMessage,
                                              std::optional<JsonValue> messageId) {
    const GetChatItem* conversation = state().conversations.find(conversationId);
    if (conversation == nullptr) {
        return;
    }
    GetChatItem changed = *conversation;
    if (deleted && lastMessage) {
        changed.lastMessage = std::move(lastMessage);  // the server's last message after the deletion
    } else if (content && messageId && changed.lastMessage && changed.lastMessage->id == *messageId) {
        changed.lastMessage->content = *content;
        changed.lastMessage->isEdited = true;
        // The time of the edit is this device's clock at the moment of the call.
        changed.lastMessage->editedAt = core::DateTime::now();
    } else {
        return;
    }
    Conversations conversations = state().conversations;
    conversations.insertOrAssign(conversationId, std::move(changed));
    emit(withConversations(std::move(conversations)));
}

}  // namespace tandrell::chat
