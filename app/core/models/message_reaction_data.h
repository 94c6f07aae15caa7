/*
 * Holds a reaction count and its reactors, both read leniently: an absent or null member keeps its
 * initial value, so {} reads as 0 and an empty list.
 */
#pragma once

#include <cstdint>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/models/message_reactor.h"
#include "core/models/wire_model.h"

namespace tandrell::core::models {

// One reaction of a message with the people who reacted with it.
struct MessageReactionData : WireModel<MessageReactionData> {
    // Taken as sent; nothing here compares it with reactors.size().
    std::int64_t count = 0;
    std::vector<MessageReactor> reactors;

    static constexpr std::string_view kTypeName = "MessageReactionData";
    static constexpr auto describe() {
        using M = MessageReactionData;
        return std::tuple{defaulted("count", &M::count), defaulted("reactors", &M::reactors)};
    }
    bool operator==(const MessageReactionData&) const = default;
};

extern template struct WireModel<MessageReactionData>;

}  // namespace tandrell::core::models
