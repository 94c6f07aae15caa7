#include "calls/app_call_data.h"

#include "calls/json_read.h"

namespace tandrell::calls {
namespace {
using namespace json_read;

std::string textForm(const std::optional<std::string>& value) {
    return value ? *value : std::string("null");
}
}  // namespace

AppCallData AppCallData::fromJson(const Json& json) {
    try {
        const Json& o = object(json);
        AppCallData call;
        call.state = requiredText(o, "state");
        call.uuid = requiredText(o, "uuid");
        call.caller_id = optionalText(o, "caller_id");
        call.caller_id_type = optionalText(o, "caller_id_type");
        call.conversationId = optionalText(o, "conversationId");
        call.caller_name = optionalText(o, "caller_name");
        call.isScreenSharing = boolOr(o, "isScreenSharing", false);
        const Json& status = member(o, "callStatus");
        if (!status.is_null()) {
            call.callStatus =
                inMember("callStatus", [&] { return core::models::callStatusFromJson(status); });
        }
        call.clientName = optionalText(o, "clientName");
        call.callPin = optionalText(o, "callPin");
        call.token = optionalText(o, "token");
        call.endpoint = optionalText(o, "endpoint");
        call.origin = optionalText(o, "origin");
        return call;
    } catch (core::models::JsonReadException& error) {
        error.setModelType("AppCallData");
        throw;
    }
}

Json AppCallData::toJson() const {
    Json json = Json::object();
    json["state"] = state;
    json["uuid"] = uuid;
    json["caller_id"] = textOrNull(caller_id);
    json["caller_id_type"] = textOrNull(caller_id_type);
    json["conversationId"] = textOrNull(conversationId);
    json["caller_name"] = textOrNull(caller_name);
    json["isScreenSharing"] = isScreenSharing;
    json["callStatus"] = std::string(core::models::jsonName(callStatus));
    json["clientName"] = textOrNull(clientName);
    json["callPin"] = textOrNull(callPin);
    json["token"] = textOrNull(token);
    json["endpoint"] = textOrNull(endpoint);
    json["origin"] = textOrNull(origin);
    return json;
}

Json AppCallData::toStoredJson() const {
    Json json = toJson();
    json["callPin"] = nullptr;
    json["token"] = nullptr;
    return json;
}

std::string AppCallData::toString() const {
    return "AppCallData(state: " + state + ", uuid: " + uuid + ", caller_id: " + textForm(caller_id) +
           ", caller_id_type: " + textForm(caller_id_type) + ", conversationId: " + textForm(conversationId) +
           ", caller_name: " + textForm(caller_name) +
           ", isScreenSharing: " + (isScreenSharing ? "true" : "false") +
           ", callStatus: " + core::models::toString(callStatus) + ", clientName: " + textForm(clientName) +
           ", endpoint: " + textForm(endpoint) + ", origin: " + textForm(origin) + ")";
}

AppCallData AppCallData::copyWith(std::optional<CallStatus> status, std::optional<bool> screenSharing) const {
    AppCallData copy = *this;
    if (status) {
        copy.callStatus = *status;
    }
    if (screenSharing) {
        copy.isScreenSharing = *screenSharing;
    }
    return copy;
}

}  // namespace tandrell::calls
