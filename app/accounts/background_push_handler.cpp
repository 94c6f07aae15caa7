/*
 * Handles one push message in a background worker: it waits for a shared one-time set-up, then
 * branches on the message's "eventType". A call opens the call-event queue and goes on to the call
 * set-up, while an app update or a chat message with text becomes a local notification, and other
 * types end there. The set-up runs as its own task and settles a completion that messages wait on,
 * under a time limit. Each wait is a point where the handler may have been destroyed, so the
 * lifetime token is asked before the work goes on.
 */
#include "accounts/background_push_handler.h"

#include "accounts/local_notification_manager.h"
#include "core/logging/logger_repository.h"
#include "platform/async/spawn.h"
#include "platform/async/time_limit.h"
#include "platform/http/http_error.h"

#include <QCoro/QCoroTimer>

namespace tandrell::accounts {
namespace {

constexpr const char* kTag = "firebaseMessagingBackgroundHandler";

// Takes both arguments by value because the spawned task outlives the call that starts it. An
// unset set-up function counts as success, and a throw is passed on through the outcome instead of
// ending the task with an exception.
QCoro::Task<void> settleFrom(std::function<QCoro::Task<void>()> setUp,
                             platform::async::Completion<> outcome) {
    try {
        if (setUp) {
            QCoro::Task<void> running = setUp();
            co_await running;
        }
        outcome.succeed();
    } catch (...) {
        outcome.fail(std::current_exception());
    }
}

// Used when no device id function is set, so that the caller has a task to await in either case.
QCoro::Task<QString> noDeviceId() {
    co_return QString();
}

}  // namespace

BackgroundPushHandler::BackgroundPushHandler(BackgroundPushServices services)
    : services_(std::move(services)) {}

// Ending the lifetime is what makes the tokens held by suspended coroutines answer that the
// handler is gone.
BackgroundPushHandler::~BackgroundPushHandler() {
    lifetime_.end();
}

// The completion is stored before the task is spawned, so a second message finds it and waits
// instead of starting another run. It is not reset afterwards, so a set-up that failed is not
// tried again by this handler.
QCoro::Task<void> BackgroundPushHandler::ensureSetUp() {
    if (!setUp_) {
        setUp_.emplace();
        platform::async::spawn(settleFrom(services_.setUp, *setUp_), "background push set-up");
    }
    return setUp_->wait();
}

QCoro::Task<void> BackgroundPushHandler::firebaseMessagingBackgroundHandler(PushMessage message) {
    auto alive = lifetime_.token();
    core::LoggerRepository& logger = *services_.logger;
    const std::string data = message.data.dump();
    try {
        logger.debug("Handling a background message: " + data);
        try {
            QCoro::Task<void> limited =
                platform::async::withTimeLimit(ensureSetUp(), services_.setUpLimit, "background push set-up");
            co_await limited;
        } catch (const platform::async::TimeLimitExceeded&) {
            // Running out of time is not treated as a failure: the message is still handled with
            // whatever the set-up has finished so far. Other set-up errors go to the outer catch
            // and end the handling.
            logger.warning(std::string(kTag) + ": init exceeded " +
                           platform::async::limitText(services_.setUpLimit) +
                           " budget; continuing with partial state");
        }
        if (alive.gone("background push set-up")) {
            co_return;
        }
        const std::optional<QString> eventType = message.text("eventType");
        if (eventType == QStringLiteral("call")) {
            if (services_.openCallEventQueue) {
                QCoro::Task<void> opening = services_.openCallEventQueue();
                co_await opening;
                if (alive.gone("call-event queue")) {
                    co_return;
                }
            }
            logger.debug(
                "reaching before call setup, Instance of 'CallkeepWrapper' and Instance of 'VoipCubit'");
            QCoro::Task<void> setting = handleFCMBackgroundCallSetup(message);
            co_await setting;
            co_return;
        }
        // A message without an "eventType" matches neither case. A chat message needs a non-empty
        // "message" text, since there would be nothing to show otherwise.
        const bool update = eventType == QStringLiteral("updateApp");
        const bool chat =
            eventType == QStringLiteral("chat") && !message.text("message").value_or(QString()).isEmpty();
        if (!update && !chat) {
            co_return;
        }
        logger.debug(
            (update ? "Received update app in background: " : "Received chat message in background: ") +
            data);
        LocalNotificationManager* notifications =
            services_.notifications ? services_.notifications() : nullptr;
        if (notifications != nullptr) {
            QCoro::Task<void> showing = notifications->showNotification(message);
            co_await showing;
        }
    } catch (...) {
        core::LogErrorDetails details;
        details.error = platform::http::describeFailure(std::current_exception()).toStdString();
        details.stackTrace = std::string("#0 ") + kTag;
        details.tag = kTag;
        logger.error("Error in firebaseMessagingBackgroundHandler: " + *details.error, details);
    }
}

QCoro::Task<void> BackgroundPushHandler::handleFCMBackgroundCallSetup(PushMessage message) {
    auto alive = lifetime_.token();
    core::LoggerRepository& logger = *services_.logger;
    const QString state = message.text("state").value_or(QString());
    const QString uuid = message.text("uuid").value_or(QString());
    const QString eventType = message.text("eventType").value_or(QString());
    const std::optional<QString> acceptedBy = message.text("acceptedByDeviceId");
    // The sign-in state is read before the first wait, whereas the question whether a call is
    // under way is asked only after the delay, so that it reflects a call that began meanwhile.
    const bool signedIn = services_.signedIn && services_.signedIn();
    QCoro::Task<QString> reading = services_.deviceId ? services_.deviceId() : noDeviceId();
    const QString deviceId = co_await reading;
    if (alive.gone("device id")) {
        co_return;
    }
    logger.debug("FCM Background Call Data: " + message.data.dump());
    QCoro::Task<> waiting = QCoro::sleepFor(services_.callSetUpDelay);
    co_await waiting;
    if (alive.gone("call set-up delay")) {
        co_return;
    }
    const bool underWay = services_.callUnderWay && services_.callUnderWay();
    // The notice is dismissed only when every condition holds. With acceptedByDeviceId "B" on
    // device "A", signed in and no call under way, it goes; with "A" on device "A" it stays. The
    // check for a missing id must come before the dereference.
    if (eventType != QStringLiteral("call") || state != QStringLiteral("end_duplicate") || !acceptedBy ||
        *acceptedBy == deviceId || underWay || !signedIn) {
        co_return;
    }
    logger.debug("Received end_duplicate for call accepted on another device. Dismissing FSI for " +
                 uuid.toStdString() + ".");
    if (services_.cancelIncomingCallFsi) {
        QCoro::Task<void> cancelling =
            services_.cancelIncomingCallFsi(state.toStdString(), uuid.toStdString());
        co_await cancelling;
    }
}

}  // namespace tandrell::accounts
