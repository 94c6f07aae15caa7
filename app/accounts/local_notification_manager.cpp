/*
 * Shows the incoming-call and chat toasts and routes clicks on them. The payload given to a toast
 * is the link between the two halves: it is stored as JSON text when the toast is shown and parsed
 * again in handleTap, which relays a call action or opens a conversation. init must run before
 * clicks can arrive, since it registers the tap handler, and the opener and relay must be set
 * before a click has any effect beyond logging and focusing the window. Coroutines that use
 * members after a suspension hold a lifetime token and check it first.
 */
#include "accounts/local_notification_manager.h"

#include "core/logging/logger_repository.h"
#include "platform/async/spawn.h"
#include "platform/http/http_error.h"
#include "platform/json/bounded_json.h"
#include "platform/system/private_file.h"

#include <QFile>
#include <QFileInfo>

namespace tandrell::accounts {
namespace {

using core::models::Json;
using platform::system::Notification;
using platform::system::NotificationResponse;

constexpr const char* kAppName = "Tandrell";
constexpr const char* kAppUserModelId = "com.quillane.tandrell";
constexpr const char* kActivationGuid = "3a8b2c1d-4e5f-6789-abcd-ef0123456789";

// The payload as a JSON object; anything else is an empty map.
Json payloadMap(const std::optional<QString>& payload) {
    if (!payload) {
        return Json::object();
    }
    try {
        // The byte array is a named local because the parser gets only a view of it, which must
        // stay valid during the parse.
        const QByteArray bytes = payload->toUtf8();
        Json parsed = platform::json::parse(std::string_view(bytes.constData(), bytes.size()));
        return parsed.is_object() ? parsed : Json::object();
    } catch (const platform::json::ParseError&) {
        return Json::object();
    }
}

std::optional<std::int64_t> conversationIdOf(const Json& map) {
    const auto found = map.find("conversationId");
    if (found == map.end()) {
        return std::nullopt;
    }
    // The id may be a JSON integer or a string holding one: 42 and " 42 " both give 42, while
    // 42.5, "42a" and an empty string give none.
    if (found->is_number_integer()) {
        return found->get<std::int64_t>();
    }
    if (!found->is_string()) {
        return std::nullopt;
    }
    bool ok = false;
    const qlonglong id = QString::fromStdString(found->get<std::string>()).trimmed().toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(id) : std::nullopt;
}

QString textOr(const std::optional<QString>& first, const std::optional<QString>& second) {
    // A first text that is present but empty still wins; only an absent one falls back to the
    // second.
    return first ? *first : second.value_or(QString());
}

QString payloadText(const NotificationResponse& response) {
    return response.payload.value_or(QStringLiteral("null"));
}

}  // namespace

platform::system::NotificationIdentity LocalNotificationManager::identity() {
    return {QString::fromLatin1(kAppName), QString::fromLatin1(kAppUserModelId),
            QString::fromLatin1(kActivationGuid)};
}

std::optional<std::string> LocalNotificationManager::relayedCallEvent(const QString& actionId) {
    // Rejecting and hanging up both relay END_CALL. The comparison is exact and case-sensitive, so
    // any other id gives none and handleTap treats the click as a plain one.
    static const std::pair<const char*, const char*> kRelays[] = {
        {"ACCEPT_ACTION", "ACCEPT_CALL"},
        {"REJECT_ACTION", "END_CALL"},
        {"HANGUP_BUTTON", "END_CALL"},
        {"STOP_REMOTE_ACCESS_BUTTON", "STOP_REMOTE_ACCESS"}};
    for (const auto& [action, event] : kRelays) {
        if (actionId == QLatin1String(action)) {
            return std::string(event);
        }
    }
    return std::nullopt;
}

LocalNotificationManager::LocalNotificationManager(platform::system::NotificationService& service,
                                                   core::LoggerRepository& logger, Options options)
    : service_(service), logger_(logger), options_(std::move(options)) {}

LocalNotificationManager::~LocalNotificationManager() {
    // The tap handler given to the service can outlive this object; ending the lifetime turns
    // later taps into no-ops.
    lifetime_.end();
}

QString LocalNotificationManager::translate(const QString& key, const Options::Params& params) const {
    // Without a translator the parameters are dropped, so the call toast reads "incomingCall" and
    // "incomingCallBody" with no caller name.
    return options_.translate ? options_.translate(key, params) : key;
}

std::optional<QString> LocalNotificationManager::ensureIconCopy() {
    // The cached path is reused only while it names an existing file that is not a symbolic link;
    // otherwise the copy is written again.
    if (iconCopy_ && QFileInfo::exists(*iconCopy_) && !QFileInfo(*iconCopy_).isSymLink()) {
        return iconCopy_;
    }
    try {
        QFile asset(options_.iconAsset);
        if (!asset.open(QIODevice::ReadOnly)) {
            // Caught below, so an unreadable asset and a failed write end the same way: one
            // warning and a toast without an image.
            throw std::runtime_error("cannot read " + options_.iconAsset.toStdString() + ": " +
                                     asset.errorString().toStdString());
        }
        const QString folder =
            options_.iconFolder ? options_.iconFolder() : platform::system::privateTemporaryDirectory();
        const QString name = QString::fromLatin1(kNotificationIconFileName);
        platform::system::writeFileAtomically(folder, name, asset.readAll());
        // Set only after the write has succeeded, so the cached path always stands for a completed
        // copy.
        iconCopy_ = folder + QLatin1Char('/') + name;
        return iconCopy_;
    } catch (const std::exception& error) {
        logger_.warning(std::string("[Notifications] Failed to materialise notification icon: ") +
                        error.what());
        // Forgetting the path makes the next toast try the copy again.
        iconCopy_.reset();
        return std::nullopt;
    }
}

QCoro::Task<void> LocalNotificationManager::init() {
    ensureIconCopy();
    auto alive = lifetime_.token();
    platform::system::NotificationService::TapHandler onTap = [this,
                                                               alive](const NotificationResponse& response) {
        // The token is captured by value and tested before the member call, because the captured
        // this may be dangling by the time a tap arrives.
        if (alive) {
            platform::async::spawn(onDidReceiveNotificationResponse(response), "[Notifications] tap");
        }
    };
    try {
        QCoro::Task<void> initializing = service_.initialize(identity(), onTap);
        co_await initializing;
    } catch (const platform::system::NotificationError& error) {
        // The manager may have been destroyed while the set-up was suspended, so the token is
        // checked before logger_ is touched.
        if (!alive.gone("notification service set-up")) {
            logger_.warning(std::string("[Notifications] No notification server, toasts will fail: ") +
                            error.what());
        }
    }
}

QCoro::Task<void> LocalNotificationManager::showIncomingCallNotification(std::string callId,
                                                                         std::string callerName) {
    Notification toast;
    // The fixed id is what lets cancelNotification remove this toast without knowing the call.
    toast.id = kIncomingCallNotificationId;
    toast.imagePath = ensureIconCopy();
    toast.title = translate(QStringLiteral("incomingCall"));
    toast.body = translate(QStringLiteral("incomingCallBody"),
                           {{QStringLiteral("callerName"), QString::fromStdString(callerName)}});
    // The event type is not "chat", so a click without a call action opens nothing; the call id is
    // there for the relay, which receives the whole map.
    toast.payload = QString::fromStdString(Json{{"eventType", "incoming_call"}, {"callId", callId}}.dump());
    QCoro::Task<void> showing = service_.show(std::move(toast));
    co_await showing;
}

QCoro::Task<void> LocalNotificationManager::cancelNotification() {
    QCoro::Task<void> cancelling = service_.cancel(kIncomingCallNotificationId);
    co_await cancelling;
}

QCoro::Task<void> LocalNotificationManager::showChatNotification(QString body, Json payload, QString title) {
    Notification toast;
    toast.id = kChatNotificationId;
    toast.imagePath = ensureIconCopy();
    toast.title = std::move(title);
    toast.body = std::move(body);
    toast.payload = QString::fromStdString(payload.dump());
    QCoro::Task<void> showing = service_.show(std::move(toast));
    co_await showing;
}

QCoro::Task<void> LocalNotificationManager::showNotification(PushMessage message) {
    // The user name is preferred to the client name; the sender stays absent when the message has
    // neither.
    const std::optional<QString> sender =
        message.text("senderUserName") ? message.text("senderUserName") : message.text("senderClientName");
    std::optional<QString> text = message.text("message") ? message.text("message") : message.text("body");
    // The notification part's body is a last resort, after the data fields "message" and "body".
    if (!text && message.notification) {
        text = message.notification->body;
    }
    QString title;
    QString body = text.value_or(QString());
    const std::optional<QString> conversation = message.text("conversationName");
    // With conversation "Team", sender "Ana" and text "Hi", a group message shows "Team" over
    // "Ana: Hi", and a direct one "Ana" over "Hi". A group message without a conversation name
    // takes the direct form.
    if (message.text("isGroup") == QStringLiteral("true") && conversation) {
        title = *conversation;
        body = sender ? *sender + QStringLiteral(": ") + body : body;
    } else {
        const std::optional<QString> partTitle =
            message.notification ? message.notification->title : std::optional<QString>();
        title = sender ? *sender : textOr(message.text("title"), partTitle);
    }
    // The push data becomes the toast's payload unchanged, so a click opens the conversation only
    // if that data carries eventType "chat" and a usable conversationId.
    QCoro::Task<void> showing = showChatNotification(std::move(body), message.data, std::move(title));
    co_await showing;
}

QCoro::Task<Json> LocalNotificationManager::hasChatNotification() {
    co_return Json::object();
}

QCoro::Task<void> LocalNotificationManager::onAppLaunchedFromNotification() {
    co_return;
}

QCoro::Task<void> LocalNotificationManager::onDidReceiveNotificationResponse(NotificationResponse response) {
    QCoro::Task<void> handling = handleTap(std::move(response), false);
    co_await handling;
}

QCoro::Task<void> LocalNotificationManager::notificationTapBackground(NotificationResponse response) {
    QCoro::Task<void> handling = handleTap(std::move(response), true);
    co_await handling;
}

QCoro::Task<void> LocalNotificationManager::handleTap(NotificationResponse response, bool background) {
    auto alive = lifetime_.token();
    logger_.debug((background ? "Notification tapped in background: " : "Notification tapped: ") +
                  payloadText(response).toStdString());
    const Json map = payloadMap(response.payload);
    // A known call action is decided before the payload's event type is looked at, so it is
    // relayed even when the payload is absent or unreadable, then with an empty map.
    const std::optional<std::string> event =
        response.actionId ? relayedCallEvent(*response.actionId) : std::optional<std::string>();
    if (event) {
        if (!background && options_.focusWindow) {
            try {
                QCoro::Task<void> focusing = options_.focusWindow();
                // A failure to bring the window forward is swallowed so that the call action is
                // still relayed.
                co_await focusing;
            } catch (...) {
            }
            // Focusing may suspend, and everything below uses members, so a destroyed manager
            // stops here.
            if (alive.gone("focusDesktopWindow")) {
                co_return;
            }
        }
        logger_.debug((background ? "Background call-action from notification: "
                                  : "Foreground call-action from notification: ") +
                      response.actionId->toStdString());
        if (!relayCallAction_) {
            co_return;
        }
        try {
            QCoro::Task<void> relaying = relayCallAction_(*event, map);
            co_await relaying;
        } catch (...) {
            if (!alive.gone("call-action relay")) {
                logTapFailure(std::current_exception());
            }
        }
        co_return;
    }
    // A missing eventType reads as JSON null, which differs from "chat", so such a payload is
    // ignored.
    if (map.empty() || map.value("eventType", Json()) != "chat") {
        co_return;
    }
    const std::optional<std::int64_t> conversationId = conversationIdOf(map);
    if (!conversationId) {
        co_return;
    }
    logger_.debug("Notification tapped for conversation ID: " + std::to_string(*conversationId));
    if (background) {
        // Spawned rather than awaited, so the background tap finishes without waiting for the
        // conversation; openChat logs its own failures.
        platform::async::spawn(openChat(*conversationId), "[Notifications] background tap");
        co_return;
    }
    QCoro::Task<void> opening = openChat(*conversationId);
    co_await opening;
}

// Never fails: a failure to open the conversation is logged.
QCoro::Task<void> LocalNotificationManager::openChat(std::int64_t conversationId) {
    if (!openConversation_) {
        co_return;
    }
    // Taken before the opener runs, since the token must date from a time when the manager still
    // exists.
    auto alive = lifetime_.token();
    try {
        QCoro::Task<void> opening = openConversation_(conversationId);
        co_await opening;
    } catch (...) {
        if (!alive.gone("selectConversationById")) {
            // The exception is captured inside the handler, where it is still current, and logged
            // instead of rethrown.
            logTapFailure(std::current_exception());
        }
    }
}

void LocalNotificationManager::logTapFailure(const std::exception_ptr& failure) {
    logger_.error("Error handling notification tap: " +
                  platform::http::describeFailure(failure).toStdString());
}

}  // namespace tandrell::accounts
