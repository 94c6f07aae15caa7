#pragma once

#include "platform/async/lifetime.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace tandrell::accounts {
class AuthCubit;
}  // namespace tandrell::accounts
namespace tandrell::calls {
class CallCubit;
}  // namespace tandrell::calls
namespace tandrell::chat {
class ChatCubit;
}  // namespace tandrell::chat
namespace tandrell::core {
class AuthRepository;
class LoggerRepository;
}  // namespace tandrell::core

namespace tandrell::shell {

class AppConfigurationCubit;

// What the signed-in frame reads and starts; the holders outlive every frame.
struct DesktopLayoutServices {
    accounts::AuthCubit* auth = nullptr;
    chat::ChatCubit* chat = nullptr;
    calls::CallCubit* calls = nullptr;
    AppConfigurationCubit* configuration = nullptr;
    core::AuthRepository* repository = nullptr;
    core::LoggerRepository* logger = nullptr;
    // The push-token manager's forced resynchronisation.
    std::function<QCoro::Task<void>()> forceResync;
};

// Reports this installation (device id and device report) to the server; a failure is logged, never thrown.
QCoro::Task<void> updateDashboardDeviceUid(core::AuthRepository& repository, core::LoggerRepository& logger);

// The session's background work of one signed-in frame: the conversations, the device report and the language
// and country together, then the push-token resynchronisation started without waiting. A failure of the three
// is printed and skips the resynchronisation. Signed out it does nothing but a debug line: each of those
// requests needs a session. A frame closed while the three run (sign-out) asks for no resynchronisation.
QCoro::Task<void> runSessionBootstrap(DesktopLayoutServices services, platform::async::LifetimeToken frame);

}  // namespace tandrell::shell
