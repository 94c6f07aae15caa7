/*
 * Pairs a name with an unread count, as the value type of the two unread maps in GetChatItem.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "core/models/wire_model.h"

namespace tandrell::core::models {

// One participant's unread count in a conversation.
struct GetChatItemUnreadMapItem : WireModel<GetChatItemUnreadMapItem> {
    std::string name;
    std::int64_t unreadCount = 0;

    static constexpr std::string_view kTypeName = "GetChatItemUnreadMapItem";
    static constexpr auto describe() {
        using M = GetChatItemUnreadMapItem;
        // Neither field has a fallback, so one incomplete entry fails the read of its whole map;
        // MapCodec adds the entry's key to the error on the way out.
        return std::tuple{required("name", &M::name), required("unreadCount", &M::unreadCount)};
    }
    bool operator==(const GetChatItemUnreadMapItem&) const = default;
};

extern template struct WireModel<GetChatItemUnreadMapItem>;

}  // namespace tandrell::core::models
