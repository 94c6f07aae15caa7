#pragma once

#include "accounts/firebase_messaging_state.h"
#include "platform/state/state_holder.h"

#include <QCoro/QCoroTask>

namespace tandrell::core {
class LoggerRepository;
}  // namespace tandrell::core

namespace tandrell::accounts {

// The cloud-push holder. The desktop takes its real-time events from the chat engine's connection, so this
// only exposes the two streams; it is not persisted.
class FirebaseMessagingCubit : public platform::state::StateHolder<FirebaseMessagingState> {
public:
    explicit FirebaseMessagingCubit(core::LoggerRepository& logger);

    // Publishes the controllers' streams; no push SDK is started on the desktop.
    QCoro::Task<void> initFirebaseMessaging();

private:
    core::LoggerRepository& logger_;
};

}  // namespace tandrell::accounts
