#pragma once

#include "accounts/push_message.h"
#include "core/models/json.h"
#include "platform/async/lifetime.h"
#include "platform/system/notification_service.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tandrell::core {
class LoggerRepository;
}  // namespace tandrell::core

namespace tandrell::accounts {

inline constexpr int kIncomingCallNotificationId = 1;
// Every chat toast has this id, so a new one replaces the last.
inline constexpr int kChatNotificationId = 20;
inline constexpr const char* kNotificationIconAsset = ":/assets/notification_icon.png";
inline constexpr const char* kNotificationIconFileName = "tandrell_notification_icon.png";

struct LocalNotificationManagerOptions {
    using Params = std::vector<std::pair<QString, QString>>;
    // Translation of a key with its parameters; the key itself when not set.
    std::function<QString(const QString& key, const Params& params)> translate;
    QString iconAsset = QString::fromLatin1(kNotificationIconAsset);
    // Where the icon copy goes: platform::system::privateTemporaryDirectory when not set.
    std::function<QString()> iconFolder;
    // Brings the main window forward; nothing when not set.
    std::function<QCoro::Task<void>()> focusWindow;
};

// The application's two desktop notifications, the incoming-call toast (id 1) and the chat toast (id 20),
// over the platform's notification service, and what a click on them does: a chat toast opens its
// conversation through the opener the chat engine sets; a call action is relayed through the relay the calls
// side sets. Clicks arrive on the application's event loop. Outside payloads are read as bounded JSON.
class LocalNotificationManager {
public:
    using Options = LocalNotificationManagerOptions;
    using ConversationOpener = std::function<QCoro::Task<void>(std::int64_t conversationId)>;
    using CallActionRelay = std::function<QCoro::Task<void>(std::string event, core::models::Json payload)>;

    // Application name "Tandrell", application user model id and activation GUID of the toasts.
    static platform::system::NotificationIdentity identity();
    // The call event that a call action id relays; none for any other id.
    static std::optional<std::string> relayedCallEvent(const QString& actionId);

    LocalNotificationManager(platform::system::NotificationService& service, core::LoggerRepository& logger,
                             Options options = {});
    ~LocalNotificationManager();
    LocalNotificationManager(const LocalNotificationManager&) = delete;
    LocalNotificationManager& operator=(const LocalNotificationManager&) = delete;

    // Makes the icon copy and initialises the service with the identity and the tap handler. Without a
    // notification server it warns and succeeds; each toast then fails on its own.
    QCoro::Task<void> init();
    // Failures of showing and cancelling reach the caller.
    QCoro::Task<void> showIncomingCallNotification(std::string callId, std::string callerName);
    // Removes the incoming-call toast only.
    QCoro::Task<void> cancelNotification();
    QCoro::Task<void> showChatNotification(QString body, core::models::Json payload, QString title);
    // A push message as a chat toast (titled by conversation for group messages).
    QCoro::Task<void> showNotification(PushMessage message);
    // No launch-from-notification data on the desktop: an empty map.
    QCoro::Task<core::models::Json> hasChatNotification();
    QCoro::Task<void> onAppLaunchedFromNotification();

    // The tap callback given to the service; never fails.
    QCoro::Task<void> onDidReceiveNotificationResponse(platform::system::NotificationResponse response);
    // The same for taps delivered to a background worker (nothing registers it here): no window, and the
    // conversation is opened without waiting.
    QCoro::Task<void> notificationTapBackground(platform::system::NotificationResponse response);

    void setConversationOpener(ConversationOpener opener) { openConversation_ = std::move(opener); }
    void setCallActionRelay(CallActionRelay relay) { relayCallAction_ = std::move(relay); }

    // The icon copy's path, written again when the file is gone; none (after a warning) when it cannot be.
    std::optional<QString> ensureIconCopy();

private:
    QCoro::Task<void> handleTap(platform::system::NotificationResponse response, bool background);
    QCoro::Task<void> openChat(std::int64_t conversationId);
    void logTapFailure(const std::exception_ptr& failure);
    QString translate(const QString& key, const Options::Params& params = {}) const;

    platform::system::NotificationService& service_;
    core::LoggerRepository& logger_;
    Options options_;
    std::optional<QString> iconCopy_;
    ConversationOpener openConversation_;
    CallActionRelay relayCallAction_;
    platform::async::Lifetime lifetime_;
};

}  // namespace tandrell::accounts
