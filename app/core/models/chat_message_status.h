/*
 * Holds one recipient's state for one message as a plain value and maps it to JSON through the
 * tuple from describe(), which gives each member its key and presence rule. Only messageId has to
 * be in the JSON; the flags fall back to false and the other members to no value.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>

#include "core/models/wire_model.h"
#include "core/util/date_time.h"

namespace tandrell::core::models {

// The read and delivery state of one message for one recipient.
struct ChatMessageStatus : WireModel<ChatMessageStatus> {
    std::int64_t messageId = 0;
    bool isRead = false;
    bool isDelivered = false;
    // Nothing here ties the two recipient ids together: after a read, both, one or neither may
    // hold a value.
    std::optional<std::int64_t> recipientAgentId;
    std::optional<std::int64_t> recipientClientId;
    std::optional<DateTime> readAt;
    std::optional<DateTime> deliveredAt;

    static constexpr std::string_view kTypeName = "ChatMessageStatus";
    static constexpr auto describe() {
        using M = ChatMessageStatus;
        return std::tuple{required("messageId", &M::messageId),
                          defaulted("isRead", &M::isRead),
                          defaulted("isDelivered", &M::isDelivered),
                          optional("recipientAgentId", &M::recipientAgentId),
                          optional("recipientClientId", &M::recipientClientId),
                          optional<UtcDateCodec>("readAt", &M::readAt),
                          optional<UtcDateCodec>("deliveredAt", &M::deliveredAt)};
    }
    bool operator==(const ChatMessageStatus&) const = default;
};

// Stops each including source from instantiating these members itself; linking needs one explicit
// instantiation.
extern template struct WireModel<ChatMessageStatus>;

}  // namespace tandrell::core::models
