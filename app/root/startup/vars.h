#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <string_view>

namespace tandrell::core {
class AuthRepository;
class LoggerRepository;
}  // namespace tandrell::core

namespace tandrell::calls {
class CallCubit;
class CallkeepWrapper;
class GatewayCallMedia;
class TelecomChannel;
class VoipCubit;
}  // namespace tandrell::calls

namespace tandrell::accounts {
class AuthCubit;
class DesktopPushTokenManager;
class FirebaseMessagingCubit;
class LocalNotificationManager;
}  // namespace tandrell::accounts

namespace platform::system {
class NotificationService;
}  // namespace platform::system

namespace tandrell::chat {
class ChatCubit;
}  // namespace tandrell::chat

namespace platform::ui {
class Router;
}  // namespace platform::ui

namespace tandrell::shell {

class AppConfigurationCubit;
class UiNotificationCubit;

// The process-wide single instances. Each entry is created the first time it is read, reading the entries it
// needs first, and is kept until the process ends; a creation that fails leaves the entry empty, so the next
// read tries again. The persisted holders (call record, call engine, app configuration) need the
// persisted-state store to be open.
class Vars {
public:
    // Loads ".env" (a failure is printed and every key reads as absent), detects the keychain mode and
    // points the API client's session hooks at the session holder (read when a hook is called, so installing
    // them creates nothing). Never fails.
    static QCoro::Task<void> init();

    static core::LoggerRepository& loggerRepository();
    static core::AuthRepository& authRepository();
    static UiNotificationCubit& uiNotificationCubit();
    static accounts::AuthCubit& authCubit();
    static calls::CallCubit& callCubit();
    static calls::CallkeepWrapper& callKeepWrapper();
    static accounts::FirebaseMessagingCubit& firebaseMessagingCubit();
    static calls::VoipCubit& voipCubit();
    // The call's media over the gateway, made with the call engine.
    static calls::GatewayCallMedia& callMedia();
    static chat::ChatCubit& chatCubit();
    static AppConfigurationCubit& appConfigurationCubit();
    // The platform's local-notification service: the desktop's notification server on Linux.
    static platform::system::NotificationService& notificationPlugin();
    static accounts::LocalNotificationManager& localNotificationManager();
    // Bound to the session holder by its init; goes before it.
    static accounts::DesktopPushTokenManager& desktopPushTokenManager();
    static calls::TelecomChannel& telecomChannel();
    static platform::ui::Router& router();

    // Where ".env" is read from: "assets/.env" in the folder "data" beside the program.
    static QString envAssetPath();
    static void setEnvAssetPath(QString path);

    // Told the name of each entry as it is created (tests follow the order).
    static void setCreationObserver(std::function<void(std::string_view entry)> observer);
    // Drops every entry, newest first (tests only; the product never releases them).
    static void resetForTesting();
};

}  // namespace tandrell::shell
