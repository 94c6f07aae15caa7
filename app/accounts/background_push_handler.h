#pragma once

#include "accounts/push_message.h"
#include "platform/async/completion.h"
#include "platform/async/lifetime.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace tandrell::core {
class LoggerRepository;
}  // namespace tandrell::core

namespace tandrell::accounts {

class LocalNotificationManager;

inline constexpr std::chrono::milliseconds kBackgroundSetUpLimit{5000};
inline constexpr std::chrono::milliseconds kBackgroundCallSetUpDelay{400};

// What a background push worker reaches. Read when used, after the worker's set-up.
struct BackgroundPushServices {
    core::LoggerRepository* logger = nullptr;
    // Once per worker: the service locator's start-up, the persisted-state store read-only, and a
    // refresh-token hook that yields nothing, so a worker never rotates the session. No push SDK or project
    // keys exist here.
    std::function<QCoro::Task<void>()> setUp;
    // Creates the calls side's persistent call-event queue; nothing when not set.
    std::function<QCoro::Task<void>()> openCallEventQueue;
    std::function<bool()> signedIn;
    std::function<QCoro::Task<QString>()> deviceId;
    // A call of the call record holder is connected or connecting.
    std::function<bool()> callUnderWay;
    std::function<QCoro::Task<void>(std::string state, std::string uuid)> cancelIncomingCallFsi;
    std::function<LocalNotificationManager*()> notifications;
    std::chrono::milliseconds setUpLimit = kBackgroundSetUpLimit;
    std::chrono::milliseconds callSetUpDelay = kBackgroundCallSetUpDelay;
};

// The handler of push messages delivered to a background worker, with its call set-up. Nothing registers it
// on the desktop, where events come over the chat engine's real-time connection.
class BackgroundPushHandler {
public:
    explicit BackgroundPushHandler(BackgroundPushServices services);
    ~BackgroundPushHandler();

    // Never fails: every failure is logged.
    QCoro::Task<void> firebaseMessagingBackgroundHandler(PushMessage message);
    // Dismisses the full-screen call notice of a call that another device of the account accepted.
    QCoro::Task<void> handleFCMBackgroundCallSetup(PushMessage message);

private:
    // Runs the set-up once; a second caller waits for the first.
    QCoro::Task<void> ensureSetUp();

    BackgroundPushServices services_;
    std::optional<platform::async::Completion<>> setUp_;
    platform::async::Lifetime lifetime_;
};

}  // namespace tandrell::accounts
