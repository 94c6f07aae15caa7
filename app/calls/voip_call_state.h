#pragma once

#include "calls/app_call_data.h"

#include <functional>
#include <optional>
#include <variant>

namespace tandrell::calls {

// The call engine's phase; every phase but idle carries the engine's copy of the call record.
namespace phase {
struct Idle {
    bool operator==(const Idle&) const = default;
};
struct Ringing {
    AppCallData callData;
    bool operator==(const Ringing&) const = default;
};
struct Connecting {
    AppCallData callData;
    bool operator==(const Connecting&) const = default;
};
struct InCall {
    AppCallData callData;
    bool operator==(const InCall&) const = default;
};
struct Ended {
    std::optional<AppCallData> lastCall;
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
