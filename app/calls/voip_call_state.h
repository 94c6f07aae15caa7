#pragma once

#include "calls/app_call_data.h"
#include "core/models/field.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

namespace tandrell::calls {

// The call engine's phase; every phase but idle carries the engine's copy of the call record. Each lists
// its fields for its JSON form, which only diagnostics use.
namespace phase {
struct Idle {
    static constexpr std::string_view kRuntimeType = "idle";
    static constexpr auto describe() { return std::tuple{}; }
    bool operator==(const Idle&) const = default;
};
struct Ringing {
    AppCallData callData;
    static constexpr std::string_view kRuntimeType = "ringing";
    static constexpr auto describe() {
        return std::tuple{core::models::required("callData", &Ringing::callData)};
    }
    bool operator==(const Ringing&) const = default;
};
struct Connecting {
    AppCallData callData;
    static constexpr std::string_view kRuntimeType = "connecting";
    static constexpr auto describe() {
        return std::tuple{core::models::required("callData", &Connecting::callData)};
    }
    bool operator==(const Connecting&) const = default;
};
struct InCall {
    AppCallData callData;
    static constexpr std::string_view kRuntimeType = "inCall";
    static constexpr auto describe() {
        return std::tuple{core::models::required("callData", &InCall::callData)};
    }
    bool operator==(const InCall&) const = default;
};
struct Ended {
    std::optional<AppCallData> lastCall;
    static constexpr std::string_view kRuntimeType = "ended";
    static constexpr auto describe() {
        return std::tuple{core::models::optional("lastCall", &Ended::lastCall)};
    }
    bool operator==(const Ended&) const = default;
};
}  // namespace phase

using VoipCallState =
    std::variant<phase::Idle, phase::Ringing, phase::Connecting, phase::InCall, phase::Ended>;

// {"runtimeType": "idle"}, {"callData": ..., "runtimeType": "ringing"}, ...
Json voipCallStateToJson(const VoipCallState& state);
// The record of a ringing, connecting or in-call phase.
std::optional<AppCallData> liveCall(const VoipCallState& state);
bool isIdle(const VoipCallState& state);
// The live call's record, else the `lastCall` of ended.
std::optional<AppCallData> phaseRecord(const VoipCallState& state);
// For log lines, naming the call by its uuid only: "ringing(u1)", "ended(null)", "idle".
std::string phaseText(const VoipCallState& state);
// "_Idle", "_Ringing", "_Connecting", "_InCall", "_Ended".
std::string_view phaseClassName(const VoipCallState& state);

// One optional handler per phase; `maybeWhen` runs the current phase's handler, or `orElse`.
template <class R>
struct VoipCallStateHandlers {
    std::function<R()> idle;
    std::function<R(const AppCallData&)> ringing;
    std::function<R(const AppCallData&)> connecting;
    std::function<R(const AppCallData&)> inCall;
    std::function<R(const std::optional<AppCallData>&)> ended;
};

template <class R>
R maybeWhen(const VoipCallState& state, const VoipCallStateHandlers<R>& handlers,
            const std::function<R()>& orElse) {
    if (std::holds_alternative<phase::Idle>(state) && handlers.idle) {
        return handlers.idle();
    }
    if (const auto* ringing = std::get_if<phase::Ringing>(&state); ringing && handlers.ringing) {
        return handlers.ringing(ringing->callData);
    }
    if (const auto* connecting = std::get_if<phase::Connecting>(&state); connecting && handlers.connecting) {
        return handlers.connecting(connecting->callData);
    }
    if (const auto* inCall = std::get_if<phase::InCall>(&state); inCall && handlers.inCall) {
        return handlers.inCall(inCall->callData);
    }
    if (const auto* ended = std::get_if<phase::Ended>(&state); ended && handlers.ended) {
        return handlers.ended(ended->lastCall);
    }
    return orElse();
}

}  // namespace tandrell::calls
