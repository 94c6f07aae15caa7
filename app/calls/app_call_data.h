#pragma once

#include "core/models/call_status.h"
#include "core/models/json.h"

#include <optional>
#include <string>

namespace tandrell::calls {

using core::models::CallStatus;
using core::models::Json;

// One call an agent placed, as the server describes it plus what this client tracks about it.
// Field names are the JSON keys.
struct AppCallData {
    std::string state;
    std::string uuid;
    std::optional<std::string> caller_id;
    std::optional<std::string> caller_id_type;
    std::optional<std::string> conversationId;
    std::optional<std::string> caller_name;
    bool isScreenSharing = false;
    CallStatus callStatus = CallStatus::idle;
    std::optional<std::string> clientName;
    std::optional<std::string> callPin;
    std::optional<std::string> token;
    std::optional<std::string> endpoint;
    std::optional<std::string> origin;

    // Throws core::models::JsonReadException for a missing "state"/"uuid", a member of another kind or
    // an unknown status name.
    static AppCallData fromJson(const Json& json);
    // All thirteen keys in order, absent values as null; carries the pin and the token.
    Json toJson() const;
    // The same without the secrets: "callPin" and "token" as null.
    Json toStoredJson() const;
    // "AppCallData(state: ..., ...)" without the pin and the token.
    std::string toString() const;

    AppCallData copyWith(std::optional<CallStatus> status, std::optional<bool> screenSharing = {}) const;

    bool operator==(const AppCallData&) const = default;
};

}  // namespace tandrell::calls
