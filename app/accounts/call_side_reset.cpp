/*
 * Resets the call side in a fixed order: the end event is added before the call events are closed,
 * and the call record is emptied before the two clears are awaited one after the other.
 */
#include "accounts/call_side_reset.h"

#include "calls/call_cubit.h"
#include "calls/voip_cubit.h"

namespace tandrell::accounts {

QCoro::Task<void> resetCallSide(calls::VoipCubit& voip, calls::CallCubit& call) {
    voip.add(calls::event::CallEnded{voip.state().isLocal(), false});
    voip.closeCallEvents();
    calls::CallState next = call.state();
    next.ongoingCall.reset();
    next.showCallScreen = false;
    call.emit(std::move(next));
    QCoro::Task<void> clearVoip = voip.clear();
    co_await clearVoip;
    QCoro::Task<void> clearCall = call.clear();
    co_await clearCall;
}

// Captures both cubits by reference, so they must outlive the function and its tasks.
std::function<QCoro::Task<void>()> callSideReset(calls::VoipCubit& voip, calls::CallCubit& call) {
    return [&voip, &call] {
        return resetCallSide(voip, call);
    };
}

}  // namespace tandrell::accounts
