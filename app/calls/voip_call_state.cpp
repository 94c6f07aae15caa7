#include "calls/voip_call_state.h"

namespace tandrell::calls {

Json voipCallStateToJson(const VoipCallState& state) {
    return std::visit(
        [](const auto& value) -> Json {
            using T = std::decay_t<decltype(value)>;
            Json json = Json::object();
            if constexpr (std::is_same_v<T, phase::Idle>) {
                json["runtimeType"] = "idle";
            } else if constexpr (std::is_same_v<T, phase::Ended>) {
                json["lastCall"] = value.lastCall ? value.lastCall->toJson() : Json(nullptr);
                json["runtimeType"] = "ended";
            } else {
                json["callData"] = value.callData.toJson();
                json["runtimeType"] = std::is_same_v<T, phase::Ringing>      ? "ringing"
                                      : std::is_same_v<T, phase::Connecting> ? "connecting"
                                                                             : "inCall";
            }
            return json;
        },
        state);
}

std::optional<AppCallData> liveCall(const VoipCallState& state) {
    const auto live = [](const AppCallData& call) -> std::optional<AppCallData> {
        return call;
    };
    return maybeWhen<std::optional<AppCallData>>(state, {.ringing = live, .connecting = live, .inCall = live},
                                                 [] { return std::nullopt; });
}

bool isIdle(const VoipCallState& state) {
    return std::holds_alternative<phase::Idle>(state);
}

}  // namespace tandrell::calls
