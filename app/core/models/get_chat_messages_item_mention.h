/*
 * Describes a span of message text by start and length, together with the agents and clients it
 * refers to, and requires all of its fields when read from JSON.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/models/wire_model.h"

namespace tandrell::core::models {

// A mentioned span inside a message's content.
struct GetChatMessagesItemMention : WireModel<GetChatMessagesItemMention> {
    // Neither number is compared with the content's length on reading, so code that slices by them
    // must check the range first.
    std::int64_t start = 0;
    std::int64_t length = 0;
    // A mention without agents must still carry []; null or a missing key fails.
    std::vector<std::int64_t> agentIds;
    std::string userType;
    std::vector<std::int64_t> clientIds;

    static constexpr std::string_view kTypeName = "GetChatMessagesItemMention";
    static constexpr auto describe() {
        using M = GetChatMessagesItemMention;
        return std::tuple{required("start", &M::start), required("length", &M::length),
                          required("agentIds", &M::agentIds), required("userType", &M::userType),
                          required("clientIds", &M::clientIds)};
    }
    bool operator==(const GetChatMessagesItemMention&) const = default;
};

extern template struct WireModel<GetChatMessagesItemMention>;

}  // namespace tandrell::core::models
