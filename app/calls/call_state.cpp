#include "calls/call_state.h"

#include "calls/json_read.h"

namespace tandrell::calls {
namespace {
using namespace json_read;

const char* boolText(bool value) {
    return value ? "true" : "false";
}
}  // namespace

Json CallState::toJson() const {
    Json json = Json::object();
    json["muted"] = muted;
    json["isSpeakerOn"] = isSpeakerOn;
    json["appState"] = appState;
    json["ongoingCall"] = ongoingCall ? ongoingCall->toStoredJson() : Json(nullptr);
    json["audioBridgeConnected"] = audioBridgeConnected;
    json["isScreenSharingLoading"] = isScreenSharingLoading;
    json["showCallScreen"] = showCallScreen;
    return json;
}

CallState CallState::fromJson(const Json& json) {
    try {
        const Json& o = object(json);
        CallState state;
        state.muted = requiredBool(o, "muted");
        state.isSpeakerOn = requiredBool(o, "isSpeakerOn");
        state.appState = optionalText(o, "appState").value_or(kForeground);
        const Json& call = member(o, "ongoingCall");
        if (!call.is_null()) {
            state.ongoingCall = inMember("ongoingCall", [&] { return AppCallData::fromJson(call); });
        }
        state.audioBridgeConnected = boolOr(o, "audioBridgeConnected", false);
        state.isScreenSharingLoading = boolOr(o, "isScreenSharingLoading", false);
        state.showCallScreen = requiredBool(o, "showCallScreen");
        return state;
    } catch (core::models::JsonReadException& error) {
        error.setModelType("CallState");
        throw;
    }
}

std::string CallState::toString() const {
    return std::string("CallState(muted: ") + boolText(muted) + ", isSpeakerOn: " + boolText(isSpeakerOn) +
           ", appState: " + appState + ", ongoingCall: " + (ongoingCall ? ongoingCall->toString() : "null") +
           ", audioBridgeConnected: " + boolText(audioBridgeConnected) +
           ", isScreenSharingLoading: " + boolText(isScreenSharingLoading) +
           ", showCallScreen: " + boolText(showCallScreen) + ")";
}

}  // namespace tandrell::calls
