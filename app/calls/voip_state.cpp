/*
 * Answers whether a call phase counts as local, and restores the engine's state as idle whatever
 * JSON was stored.
 */
#include "calls/voip_state.h"

#include "calls/engine_line.h"

namespace tandrell::calls {

bool VoipState::isLocal() const {
    const auto notLocal = [](const auto&) {
        return false;
    };
    // Phases without a branch here, idle and ringing, take the fallback.
    return maybeWhen<bool>(callState, {.connecting = notLocal, .inCall = notLocal, .ended = notLocal},
                           [] { return true; });
}

VoipState VoipStateCodec::fromJson(const Json&) {
    engineLine("fromJson — coerce to idle (call state rebuilt from CallEventQueue)");
    return VoipState{};
}

}  // namespace tandrell::calls
