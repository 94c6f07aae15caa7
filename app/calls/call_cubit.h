#pragma once

#include "calls/call_state.h"
#include "platform/async/lifetime.h"
#include "platform/state/persisted_state_holder.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace tandrell::core {
class AuthRepository;
class LoggerRepository;
}  // namespace tandrell::core

namespace tandrell::calls {

// Holds the current call record and the call-UI flags; persisted under "CallCubit".
class CallCubit : public platform::state::PersistedStateHolder<CallState, CallStateCodec> {
public:
    static constexpr const char* kStorageKey = "CallCubit";

    // Throws platform::state::StorageMissingError when no store is open.
    CallCubit(core::AuthRepository& repository, core::LoggerRepository& logger,
              std::shared_ptr<platform::state::HydratedStorage> storage = {});

    void emit(CallState state) { publish(std::move(state)); }
    void canShowCallScreen(bool show);

    // Tells the server this device answers the current call: false without a call, or when the server
    // says the call is already over or taken; other failures propagate.
    QCoro::Task<bool> acceptCall();

    // Deletes the stored state; the state in memory stays.
    QCoro::Task<void> clear() { return clearStorage(); }

private:
    core::AuthRepository& repository_;
    core::LoggerRepository& logger_;
    platform::async::Lifetime lifetime_;
};

}  // namespace tandrell::calls
