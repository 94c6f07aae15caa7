/*
 * Keeps the read and delivery flags and dates that GetChatMessagesItem stores per agent and per
 * client, with no recipient id of its own because the map key supplies it.
 */
#pragma once

#include <optional>
#include <string_view>
#include <tuple>

#include "core/models/wire_model.h"
#include "core/util/date_time.h"

namespace tandrell::core::models {

// One recipient's read and delivery state of a message.
struct GetChatMessagesItemReadDeliveryInfo : WireModel<GetChatMessagesItemReadDeliveryInfo> {
    bool isRead = false;
    bool isDelivered = false;
    std::optional<DateTime> readAt;
    std::optional<DateTime> deliveredAt;

    static constexpr std::string_view kTypeName = "GetChatMessagesItemReadDeliveryInfo";
    static constexpr auto describe() {
        using M = GetChatMessagesItemReadDeliveryInfo;
        // Nothing is required, so {} reads as unread and undelivered with no dates. A date that is
        // present must still parse, or the read fails.
        return std::tuple{defaulted("isRead", &M::isRead), defaulted("isDelivered", &M::isDelivered),
                          optional<UtcDateCodec>("readAt", &M::readAt),
                          optional<UtcDateCodec>("deliveredAt", &M::deliveredAt)};
    }
    bool operator==(const GetChatMessagesItemReadDeliveryInfo&) const = default;
};

extern template struct WireModel<GetChatMessagesItemReadDeliveryInfo>;

}  // namespace tandrell::core::models
