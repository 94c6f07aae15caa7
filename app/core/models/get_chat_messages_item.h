/*
 * Models one chat message as a value, with its delivery state, attachments, reply data, mentions
 * and reactions. describe() binds each member to a JSON key of the same name, and the nested
 * models and maps are read through their own codecs. Only the content, creation date, conversation
 * id and message type are required. The remaining fields are optional or defaulted, so a sparse
 * record still reads, and related members have to be checked one by one because no rule here links
 * them.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/models/get_chat_messages_item_media.h"
#include "core/models/get_chat_messages_item_mention.h"
#include "core/models/get_chat_messages_item_read_delivery_info.h"
#include "core/models/json_value.h"
#include "core/models/message_reaction_data.h"
#include "core/models/ordered_map.h"
#include "core/models/wire_model.h"
#include "core/util/date_time.h"

namespace tandrell::core::models {

// A chat message. An agent is a "user" in these records (`senderUserName` is an agent's name).
struct GetChatMessagesItem : WireModel<GetChatMessagesItem> {
    // The server's integer id, or a temporary text id while the message is being sent; kept as it came.
    JsonValue id;
    // An empty string is accepted, but null or a missing key fails the read, so a message without
    // text still needs "" here.
    std::string content;
    // Goes through the UTC codec, unlike GetChatItem::createdAt, which keeps the zone of its text.
    DateTime createdAt;
    std::optional<DateTime> deliveredAt;
    std::optional<DateTime> readAt;
    // Read independently of readAt: the flag may be true while the date has no value, and neither
    // is derived from the other.
    bool isRead = false;
    bool isDelivered = false;
    std::int64_t conversationId = 0;
    // Null or no key gives no value, while [] gives an empty vector. One element that fails to
    // read fails the list, with its index added to the error.
    std::optional<std::vector<GetChatMessagesItemMedia>> media;  // absent differs from empty
    std::optional<std::int64_t> senderClientId;
    std::optional<std::int64_t> senderAgentId;
    std::optional<std::string> senderClientName;
    std::optional<std::string> senderUserName;
    // The codec checks only that this is a string, so any other text also reads without an error.
    std::string messageType;  // "text" or "media"
    // Each reply member is optional on its own, so this id may be set while replyToMessageContent
    // has no value.
    std::optional<std::int64_t> replyToMessageId;
    std::optional<std::string> replyToSenderUserName;
    std::optional<std::string> replyToSenderClientName;
    std::optional<std::string> replyToMessageContent;
    std::optional<std::string> replyToMessageType;
    std::optional<std::int64_t> replyToSenderAgentId;
    std::optional<std::int64_t> replyToSenderClientId;
    std::optional<DateTime> processedAt;
    std::optional<std::string> caption;
    // A missing list and an empty one both read as empty, so unlike media the two cannot be told
    // apart afterwards.
    std::vector<GetChatMessagesItemMention> mentions;
    bool isEdited = false;
    std::optional<DateTime> editedAt;
    // The keys stay text and are not parsed as numbers: "7" and "+7" would be two entries here,
    // whereas the integer-keyed maps of GetChatItem merge them into one.
    OrderedMap<std::string, GetChatMessagesItemReadDeliveryInfo> agentsReadDeliveredMap;   // by agent id
    OrderedMap<std::string, GetChatMessagesItemReadDeliveryInfo> clientsReadDeliveredMap;  // by client id
    OrderedMap<std::string, MessageReactionData> reactionsMap;                             // by emoji
    bool isForwarded = false;
    std::optional<std::string> forwardedFromName;

    static constexpr std::string_view kTypeName = "GetChatMessagesItem";
    static constexpr auto describe() {
        using M = GetChatMessagesItem;
        // The id is defaulted, not required, so a message without one still reads and keeps the
        // default JsonValue.
        return std::tuple{defaulted("id", &M::id),
                          required("content", &M::content),
                          required<UtcDateCodec>("createdAt", &M::createdAt),
                          optional<UtcDateCodec>("deliveredAt", &M::deliveredAt),
                          optional<UtcDateCodec>("readAt", &M::readAt),
                          defaulted("isRead", &M::isRead),
                          defaulted("isDelivered", &M::isDelivered),
                          required("conversationId", &M::conversationId),
                          optional("media", &M::media),
                          optional("senderClientId", &M::senderClientId),
                          optional("senderAgentId", &M::senderAgentId),
                          optional("senderClientName", &M::senderClientName),
                          optional("senderUserName", &M::senderUserName),
                          required("messageType", &M::messageType),
                          optional("replyToMessageId", &M::replyToMessageId),
                          optional("replyToSenderUserName", &M::replyToSenderUserName),
                          optional("replyToSenderClientName", &M::replyToSenderClientName),
                          optional("replyToMessageContent", &M::replyToMessageContent),
                          optional("replyToMessageType", &M::replyToMessageType),
                          optional("replyToSenderAgentId", &M::replyToSenderAgentId),
                          optional("replyToSenderClientId", &M::replyToSenderClientId),
                          optional<UtcDateCodec>("processedAt", &M::processedAt),
                          optional("caption", &M::caption),
                          defaulted("mentions", &M::mentions),
                          defaulted("isEdited", &M::isEdited),
                          optional<UtcDateCodec>("editedAt", &M::editedAt),
                          defaulted("agentsReadDeliveredMap", &M::agentsReadDeliveredMap),
                          defaulted("clientsReadDeliveredMap", &M::clientsReadDeliveredMap),
                          defaulted("reactionsMap", &M::reactionsMap),
                          defaulted("isForwarded", &M::isForwarded),
                          optional("forwardedFromName", &M::forwardedFromName)};
    }
    bool operator==(const GetChatMessagesItem&) const = default;
};

// A member added above also needs its entry in describe(), or it takes part in equality but is not
// read from JSON.
extern template struct WireModel<GetChatMessagesItem>;

}  // namespace tandrell::core::models
