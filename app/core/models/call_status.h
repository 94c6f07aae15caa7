#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/models/json.h"

namespace tandrell::core::models {

// A call's state on this client, in this order.
enum class CallStatus { idle, ringing, connected, ended, rejected, connecting, disconnecting };

// The JSON name: the value's name ("idle", "ringing", ...).
std::string_view jsonName(CallStatus status);
std::optional<CallStatus> callStatusFromName(std::string_view name);
// "CallStatus." and the name.
std::string toString(CallStatus status);

Json callStatusToJson(CallStatus status);
// Throws JsonReadException for anything but one of the names.
CallStatus callStatusFromJson(const Json& json);

}  // namespace tandrell::core::models
