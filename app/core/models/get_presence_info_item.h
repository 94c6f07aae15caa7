#pragma once

#include <string>
#include <string_view>
#include <tuple>

#include "core/models/json_value.h"
#include "core/models/ordered_map.h"
#include "core/models/wire_model.h"

namespace tandrell::core::models {

// One connection present on a conversation's real-time channel; keys are the real-time server's own.
struct GetPresenceInfoItem : WireModel<GetPresenceInfoItem> {
    std::string user;
    std::string client;
    OrderedMap<std::string, JsonValue> connInfo;  // carries "userId", "type", "username"
    OrderedMap<std::string, JsonValue> chanInfo;

    static constexpr std::string_view kTypeName = "GetPresenceInfoItem";
    static constexpr auto describe() {
        using M = GetPresenceInfoItem;
        return std::tuple{required("user", &M::user), required("client", &M::client),
                          required("connInfo", &M::connInfo, "conn_info"),
                          required("chanInfo", &M::chanInfo, "chan_info")};
    }
    bool operator==(const GetPresenceInfoItem&) const = default;
};

extern template struct WireModel<GetPresenceInfoItem>;

}  // namespace tandrell::core::models
