#pragma once

#include <QCoro/QCoroTask>

#include <functional>

namespace tandrell::calls {
class CallCubit;
class VoipCubit;
}  // namespace tandrell::calls

namespace tandrell::accounts {

// Sign-out's reset of the call side: ends the current call locally without telling the server again, drops
// the call engine's real-time client, clears the call record and deletes both stored call states.
QCoro::Task<void> resetCallSide(calls::VoipCubit& voip, calls::CallCubit& call);

// The same as the session holder's option.
std::function<QCoro::Task<void>()> callSideReset(calls::VoipCubit& voip, calls::CallCubit& call);

}  // namespace tandrell::accounts
