#pragma once

#include "core/models/call_status.h"
#include "core/models/json.h"
#include "core/models/wire_model.h"

#include <optional>
#include <string>
#include <tuple>

namespace tandrell::calls {

using core::models::CallStatus;
using core::models::Json;

// One call an agent placed, as the server describes it plus what this client tracks about it.
// Field names are the JSON keys. Reading throws core::models::JsonReadException for a missing "state" or
// "uuid", a member of another kind or an unknown status name. The JSON form always has all thirteen keys,
// absent values as null, and carries the pin and the token; the text form leaves both out.
struct AppCallData : core::models::WireModel<AppCallData> {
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

    static constexpr std::string_view kTypeName = "AppCallData";
    static constexpr auto describe() {
        using namespace core::models;
        using M = AppCallData;
        return std::tuple{required("state", &M::state),
                          required("uuid", &M::uuid),
                          optional("caller_id", &M::caller_id),
                          optional("caller_id_type", &M::caller_id_type),
                          optional("conversationId", &M::conversationId),
                          optional("caller_name", &M::caller_name),
                          defaulted("isScreenSharing", &M::isScreenSharing),
                          defaulted("callStatus", &M::callStatus),
                          optional("clientName", &M::clientName),
                          optional<UnlistedSecretCodec>("callPin", &M::callPin),
                          optional<UnlistedSecretCodec>("token", &M::token),
                          optional("endpoint", &M::endpoint),
                          optional("origin", &M::origin)};
    }

    // The JSON form without the secrets: "callPin" and "token" as null.
    Json toStoredJson() const;

    AppCallData copyWith(std::optional<CallStatus> status, std::optional<bool> screenSharing = {}) const;

    bool operator==(const AppCallData&) const = default;
};

// The call is live: it rings, is being joined, talked over or hung up; not idle, ended or rejected.
bool isLiveStatus(CallStatus status);

}  // namespace tandrell::calls

extern template struct tandrell::core::models::WireModel<tandrell::calls::AppCallData>;
