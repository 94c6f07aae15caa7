#pragma once

#include "calls/app_call_data.h"

#include <optional>
#include <string>

namespace tandrell::calls {

// The current call record with the call-UI flags.
struct CallState {
    static constexpr const char* kForeground = "foreground";
    static constexpr const char* kBackground = "background";

    bool muted = false;
    bool isSpeakerOn = false;
    std::string appState = kForeground;
    std::optional<AppCallData> ongoingCall;
    bool audioBridgeConnected = false;
    bool isScreenSharingLoading = false;
    bool showCallScreen = true;

    // The stored form: the record with "callPin" and "token" as null.
    Json toJson() const;
    // Throws core::models::JsonReadException when the stored form cannot be read.
    static CallState fromJson(const Json& json);
    std::string toString() const;

    bool operator==(const CallState&) const = default;
};

// The codec of the persisted holder.
struct CallStateCodec {
    static Json toJson(const CallState& state) { return state.toJson(); }
    static CallState fromJson(const Json& json) { return CallState::fromJson(json); }
};

}  // namespace tandrell::calls
