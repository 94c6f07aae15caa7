#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tandrell::remote_control {

using Json = nlohmann::ordered_json;

// A field of a command is missing or of the wrong kind.
class RemoteControlTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One command of the agent, as it arrives in a text-room message.
struct RemoteControlEvent {
    std::string type;
    std::int64_t version = 0;
    std::string id;
    std::int64_t timestamp = 0;
    std::string action;
    Json params = Json::object();

    // Throws RemoteControlTypeError for a missing required field or a field of the wrong kind.
    static RemoteControlEvent fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const RemoteControlEvent&) const = default;
};

// Texts longer than this are refused before they are decoded.
inline constexpr std::size_t kMaxCommandTextBytes = 64 * 1024;

bool isRemoteControlAction(std::string_view action);

// The event for an accepted command text, nothing for anything else. Never throws, never logs.
std::optional<RemoteControlEvent> parseEvent(std::string_view text);

}  // namespace tandrell::remote_control
