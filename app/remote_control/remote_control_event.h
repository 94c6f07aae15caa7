#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>

#include "core/models/json.h"
#include "core/models/wire_model.h"

namespace tandrell::remote_control {

using Json = core::models::Json;

// A parameter of a command has the wrong kind.
class RemoteControlTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One command of the agent, as it arrives in a text-room message. Reading throws
// core::models::JsonReadException for a missing required field (null counts as missing) or a field of the
// wrong kind; "version" and "timestamp" take any number that fits 64 bits, a real cut toward zero; "params"
// must be an object, and is empty when absent or null. Keys beyond the six are not kept.
struct RemoteControlEvent : core::models::WireModel<RemoteControlEvent> {
    std::string type;
    std::int64_t version = 0;
    std::string id;
    std::int64_t timestamp = 0;
    std::string action;
    Json params = Json::object();

    static constexpr std::string_view kTypeName = "RemoteControlEvent";
    static constexpr auto describe() {
        using namespace core::models;
        using M = RemoteControlEvent;
        return std::tuple{required("type", &M::type),     required("version", &M::version),
                          required("id", &M::id),         required("timestamp", &M::timestamp),
                          required("action", &M::action), defaulted<JsonObjectCodec>("params", &M::params)};
    }
    bool operator==(const RemoteControlEvent&) const = default;
};

// Texts longer than this are refused before they are decoded.
inline constexpr std::size_t kMaxCommandTextBytes = 64 * 1024;

bool isRemoteControlAction(std::string_view action);

// The event for an accepted command text, nothing for anything else. Never throws, never logs.
std::optional<RemoteControlEvent> parseEvent(std::string_view text);

}  // namespace tandrell::remote_control

extern template struct tandrell::core::models::WireModel<tandrell::remote_control::RemoteControlEvent>;
