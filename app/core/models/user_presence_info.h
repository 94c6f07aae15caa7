#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "core/models/wire_model.h"

namespace tandrell::core::models {

// One participant's presence as the chat engine keeps it; built in code, never read from JSON.
struct UserPresenceInfo : WireModel<UserPresenceInfo, false> {
    std::string type;
    std::string username;
    // "chat:" and the conversation id, or the participant key ("<id>_client" / "<id>_agent").
    std::string channel;
    std::int64_t id = 0;
    bool isActive = false;

    static constexpr std::string_view kTypeName = "UserPresenceInfo";
    static constexpr auto describe() {
        using M = UserPresenceInfo;
        return std::tuple{required("type", &M::type), required("username", &M::username),
                          required("channel", &M::channel), required("id", &M::id),
                          required("isActive", &M::isActive)};
    }
    bool operator==(const UserPresenceInfo&) const = default;
};

extern template struct WireModel<UserPresenceInfo, false>;

}  // namespace tandrell::core::models
