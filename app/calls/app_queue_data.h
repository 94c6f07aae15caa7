#pragma once

#include "core/models/call_status.h"
#include "core/models/json.h"
#include "core/models/wire_model.h"

#include <optional>
#include <string>
#include <tuple>

namespace tandrell::calls {

// A call event as the persistent call-event queue holds it: the call record's keys (same meaning) with the
// queue entry's id and the event's `isLocal`, in the queue's own key order. Nothing on this desktop queues
// call events; the form is kept so that queues written elsewhere read the same.
struct AppQueueData : core::models::WireModel<AppQueueData> {
    std::string id;
    std::optional<std::string> origin;
    std::string state;
    bool isLocal = false;
    std::string uuid;
    std::optional<std::string> caller_id;
    std::optional<std::string> conversationId;
    std::optional<std::string> caller_id_type;
    std::optional<std::string> caller_name;
    core::models::CallStatus callStatus = core::models::CallStatus::idle;
    std::optional<std::string> clientName;
    std::optional<std::string> callPin;
    std::optional<std::string> token;
    std::optional<std::string> endpoint;

    static constexpr std::string_view kTypeName = "AppQueueData";
    static constexpr auto describe() {
        using namespace core::models;
        using M = AppQueueData;
        return std::tuple{required("id", &M::id),
                          optional("origin", &M::origin),
                          required("state", &M::state),
                          defaulted("isLocal", &M::isLocal),
                          required("uuid", &M::uuid),
                          optional("caller_id", &M::caller_id),
                          optional("conversationId", &M::conversationId),
                          optional("caller_id_type", &M::caller_id_type),
                          optional("caller_name", &M::caller_name),
                          defaulted("callStatus", &M::callStatus),
                          optional("clientName", &M::clientName),
                          optional<UnlistedSecretCodec>("callPin", &M::callPin),
                          optional<UnlistedSecretCodec>("token", &M::token),
                          optional("endpoint", &M::endpoint)};
    }

    bool operator==(const AppQueueData&) const = default;
};

}  // namespace tandrell::calls

extern template struct tandrell::core::models::WireModel<tandrell::calls::AppQueueData>;
