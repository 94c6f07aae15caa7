#pragma once

#include <QCoro/QCoroTask>

#include <functional>

namespace tandrell::accounts {
class LocalNotificationManager;
}  // namespace tandrell::accounts
namespace tandrell::calls {
class VoipCubit;
}  // namespace tandrell::calls

namespace tandrell::chat {

// What the chat events reach outside the chat engine, looked up when an event needs it. An unset entry, or
// one that yields none, skips that effect.
struct ChatEventServices {
    std::function<QCoro::Task<bool>()> isWindowFocused;
    std::function<accounts::LocalNotificationManager*()> notifications;
    std::function<calls::VoipCubit*()> voipCubit;
};

}  // namespace tandrell::chat
