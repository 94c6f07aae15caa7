/*
 * Translates call states to their JSON names and back by searching one table in both directions.
 * Writing cannot fail, while reading turns an unknown name into an empty optional or, from JSON,
 * into an exception.
 */
#include "core/models/call_status.h"

#include <array>
#include <utility>

#include "core/models/json_codec.h"

namespace tandrell::core::models {
namespace {

// A new state needs an entry and a higher count here. Without the entry it would be written as
// "idle", and its own name would be refused on reading.
constexpr std::array<std::pair<CallStatus, std::string_view>, 7> kNames = {{
    {CallStatus::idle, "idle"},
    {CallStatus::ringing, "ringing"},
    {CallStatus::connected, "connected"},
    {CallStatus::ended, "ended"},
    {CallStatus::rejected, "rejected"},
    {CallStatus::connecting, "connecting"},
    {CallStatus::disconnecting, "disconnecting"},
}};

}  // namespace

std::string_view jsonName(CallStatus status) {
    for (const auto& [value, name] : kNames) {
        if (value == status) {
            return name;
        }
    }
    return "idle";
}

// The match is exact, so "Idle" finds nothing.
std::optional<CallStatus> callStatusFromName(std::string_view name) {
    for (const auto& [value, valueName] : kNames) {
        if (valueName == name) {
            return value;
        }
    }
    return std::nullopt;
}

std::string toString(CallStatus status) {
    return "CallStatus." + std::string(jsonName(status));
}

Json callStatusToJson(CallStatus status) {
    return std::string(jsonName(status));
}

CallStatus callStatusFromJson(const Json& json) {
    if (!json.is_string()) {
        failRead("CallStatus name", json);
    }
    if (const auto status = callStatusFromName(json.get_ref<const std::string&>())) {
        return *status;
    }
    // The exception says "another text" and does not quote the text received.
    throw JsonReadException("CallStatus name", "another text");
}

}  // namespace tandrell::core::models
