#pragma once

#include "shell/routes/app_routes.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <string>

namespace platform::system {
class SecureStore;
}  // namespace platform::system
namespace tandrell::accounts {
class AuthCubit;
class LocalNotificationManager;
}  // namespace tandrell::accounts
namespace tandrell::calls {
class CallCubit;
}  // namespace tandrell::calls
namespace tandrell::core {
class ConnectivityService;
class LoggerRepository;
}  // namespace tandrell::core

namespace tandrell::shell {

class UiNotificationCubit;

// What the splash and sign-in pages work with; read when a page is built.
struct SignInPageServices {
    accounts::AuthCubit* auth = nullptr;
    core::LoggerRepository* logger = nullptr;
    core::ConnectivityService* connectivity = nullptr;
    platform::system::SecureStore* secureStore = nullptr;
    UiNotificationCubit* notices = nullptr;
    // The call record the splash decision looks at; none before the call side exists.
    calls::CallCubit* callCubit = nullptr;
    std::function<QCoro::Task<bool>(std::string uuid)> isCallFinished;
    // Asked whether the start came from a notification.
    accounts::LocalNotificationManager* notifications = nullptr;
    // Opens the conversation a chat notification named.
    std::function<QCoro::Task<void>(std::int64_t conversationId)> selectConversationById;
    // The call-routing listener placed on the splash page; an invisible stand-in when not set.
    std::function<QWidget*()> callRouting;
};

// Puts the splash page ("/") and the signed-out pages (sign-in, registration, password reset, e-mail
// verification) into the route table's pages.
void installSignInPages(ShellPages& pages, std::function<SignInPageServices()> services);

}  // namespace tandrell::shell
