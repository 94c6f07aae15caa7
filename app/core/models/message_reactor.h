/*
 * Describes a reactor whose four members may each be missing, so {} is a readable reactor with
 * nothing set.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/models/wire_model.h"
#include "core/util/date_time.h"

namespace tandrell::core::models {

// One person who reacted to a message.
struct MessageReactor : WireModel<MessageReactor> {
    std::optional<std::int64_t> agentId;
    std::optional<std::int64_t> clientId;
    std::optional<std::string> name;
    std::optional<DateTime> createdAt;

    static constexpr std::string_view kTypeName = "MessageReactor";
    static constexpr auto describe() {
        using M = MessageReactor;
        // Absent and null both read as an empty optional, and an empty one is written as null, so
        // {} comes back from toJson as four null members.
        return std::tuple{optional("agentId", &M::agentId), optional("clientId", &M::clientId),
                          optional("name", &M::name), optional<UtcDateCodec>("createdAt", &M::createdAt)};
    }
    bool operator==(const MessageReactor&) const = default;
};

extern template struct WireModel<MessageReactor>;

}  // namespace tandrell::core::models
