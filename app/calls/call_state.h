#pragma once

#include "calls/app_call_data.h"
#include "core/models/wire_model.h"

#include <optional>
#include <string>
#include <tuple>

namespace tandrell::calls {

// How the stored form carries the call record: without its pin and token.
struct StoredCallJsonCodec;

// The current call record with the call-UI flags. The JSON form is the stored form: the record with
// "callPin" and "token" as null. Reading throws core::models::JsonReadException when "muted", "isSpeakerOn"
// or "showCallScreen" is not a bool or a member has another kind; a missing "appState" reads "foreground".
struct CallState : core::models::WireModel<CallState> {
    static constexpr const char* kForeground = "foreground";
    static constexpr const char* kBackground = "background";

    bool muted = false;
    bool isSpeakerOn = false;
    std::string appState = kForeground;
    std::optional<AppCallData> ongoingCall;
    bool audioBridgeConnected = false;
    bool isScreenSharingLoading = false;
    bool showCallScreen = true;

    static constexpr std::string_view kTypeName = "CallState";
    static constexpr auto describe() {
        using namespace core::models;
        using M = CallState;
        return std::tuple{required("muted", &M::muted),
                          required("isSpeakerOn", &M::isSpeakerOn),
                          defaulted("appState", &M::appState),
                          optional<StoredCallJsonCodec>("ongoingCall", &M::ongoingCall),
                          defaulted("audioBridgeConnected", &M::audioBridgeConnected),
                          defaulted("isScreenSharingLoading", &M::isScreenSharingLoading),
                          required("showCallScreen", &M::showCallScreen)};
    }
    bool operator==(const CallState&) const = default;
};

// The codec of the persisted holder.
struct CallStateCodec {
    static Json toJson(const CallState& state) { return state.toJson(); }
    static CallState fromJson(const Json& json) { return CallState::fromJson(json); }
};

}  // namespace tandrell::calls

extern template struct tandrell::core::models::WireModel<tandrell::calls::CallState>;
