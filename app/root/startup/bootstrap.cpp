/*
 * Brings the services up in a fixed order: the locator, then the store and notifications, the
 * session, the call engine and cloud push, and last the push tokens. Each replaceable step goes
 * through run, which picks the caller's operation or the built-in one, and tier bounds the grouped
 * ones in time. The persisted-state registry ties the order together: it must hold a store, on
 * disk or in memory, before the configuration and session holders are created.
 */
#include "root/startup/bootstrap.h"

#include "accounts/auth_cubit.h"
#include "accounts/desktop_push_token_manager.h"
#include "accounts/firebase_messaging_cubit.h"
#include "accounts/local_notification_manager.h"
#include "calls/call_actions_port.h"
#include "calls/voip_cubit.h"
#include "core/device/release_channel_detector.h"
#include "core/logging/logger_repository.h"
#include "core/storage/initialize_hydrated_storage.h"
#include "platform/async/spawn.h"
#include "platform/async/time_limit.h"
#include "platform/async/when_all.h"
#include "platform/state/hydrated_storage_registry.h"
#include "platform/state/memory_hydrated_storage.h"
#include "root/startup/call_action_listener.h"
#include "root/startup/first_frame_warm_up.h"
#include "root/startup/vars.h"
#include "shell/config/app_configuration_cubit.h"

#include <QElapsedTimer>

#include <memory>
#include <string>

namespace tandrell::shell {
namespace {

class StartupLog {
public:
    StartupLog() { started_.start(); }

    // "bootstrap: +812ms Vars.init done"
    void step(const std::string& label) const {
        // Whole milliseconds, cut off and not rounded: 812,900,000 ns gives 812.
        const qint64 elapsedMs = started_.nsecsElapsed() / 1000 / 1000;
        Vars::loggerRepository().info("bootstrap: +" + std::to_string(elapsedMs) + "ms " + label);
    }

private:
    QElapsedTimer started_;
};

// Holders cannot wait for a store that is not there: they keep their state in memory for this run.
void keepStateInMemory(const std::string& why) {
    // A store that is already installed stays, so a repeated call changes nothing.
    if (platform::state::HydratedStorageRegistry::current()) {
        return;
    }
    platform::state::HydratedStorageRegistry::install(
        std::make_shared<platform::state::MemoryHydratedStorage>());
    Vars::loggerRepository().warning("bootstrap: persisted-state store not open (" + why +
                                     "); state is kept in memory for this run");
}

QCoro::Task<void> openStore() {
    try {
        auto opening = core::initializeHydratedStorage();
        co_await opening;
    } catch (const std::exception& error) {
        // The replacement goes in before the error travels on: the rethrow ends the bootstrap, yet
        // holders can still be created afterwards.
        keepStateInMemory(error.what());
        throw;
    }
}

QCoro::Task<void> initLocalNotifications() {
    accounts::LocalNotificationManager& notifications = Vars::localNotificationManager();
    QCoro::Task<void> initializing = notifications.init();
    co_await initializing;
}

QCoro::Task<void> initCloudPush() {
    accounts::FirebaseMessagingCubit& cloudPush = Vars::firebaseMessagingCubit();
    QCoro::Task<void> initializing = cloudPush.initFirebaseMessaging();
    co_await initializing;
}

QCoro::Task<void> initPushTokenManager() {
    accounts::DesktopPushTokenManager& manager = Vars::desktopPushTokenManager();
    accounts::AuthCubit& auth = Vars::authCubit();
    QCoro::Task<void> initializing = manager.init(auth, Vars::loggerRepository());
    co_await initializing;
}

// Created here, reading its stored state; no server call below runs before the tokens are in place.
QCoro::Task<void> restoreSession() {
    accounts::AuthCubit& auth = Vars::authCubit();
    QCoro::Task<void> restoring = auth.restoreSessionTokens();
    co_await restoring;
}

QCoro::Task<void> voipSetup() {
    calls::VoipCubit& engine = Vars::voipCubit();
    co_await engine.handleVoipSetup();
}

// Not a coroutine itself, so the reference to the step is used only during this call. QCoro tasks
// start at once: the chosen operation runs to its first suspension here, before the caller goes on
// to its next line.
QCoro::Task<void> run(const std::function<QCoro::Task<void>()>& step, QCoro::Task<void> (*fallback)()) {
    return step ? step() : fallback();
}

// Runs a tier's operations together under the tier limit; the limit is logged and skipped.
QCoro::Task<void> tier(int number, std::vector<QCoro::Task<void>> operations,
                       std::chrono::milliseconds limit) {
    const std::string label = "bootstrap tier " + std::to_string(number);
    QCoro::Task<void> together = platform::async::whenAll(std::move(operations));
    // The operations are already running when they arrive; the limit counts from here and covers
    // the group, not each one in turn.
    QCoro::Task<void> limited = platform::async::withTimeLimit(std::move(together), limit, label);
    try {
        co_await limited;
    } catch (const platform::async::TimeLimitExceeded&) {
        Vars::loggerRepository().warning("bootstrap: Tier " + std::to_string(number) + " timed out after " +
                                         platform::async::limitText(limit) + "; continuing");
    }
}

}  // namespace

// Taken by value, so that the steps live in the coroutine's frame across the waits. With the
// default limits, two tiers that both run out need 30 s + 30 s, so a caller that allows 45 s stops
// waiting during the second.
QCoro::Task<void> bootstrapTandrell(BootstrapSteps steps) {
    const StartupLog log;
    // Alongside the tiers, which do not need it.
    warmUpRootFrame();
    core::LoggerRepository& logger = Vars::loggerRepository();
    QCoro::Task<void> init = run(steps.varsInit, &Vars::init);
    co_await init;
    log.step("Vars.init done");
    logger.info("release-channel=" + core::ReleaseChannelDetector::displayName().toStdString());
    // The listener looks services up only when a message arrives, so it can be registered before
    // the router is asked for below.
    calls::CallActionsPort::registerListener(callActionListener());

    std::vector<QCoro::Task<void>> tier1;
    tier1.push_back(run(steps.openStore, &openStore));
    tier1.push_back(run(steps.initLocalNotifications, &initLocalNotifications));
    QCoro::Task<void> first = tier(1, std::move(tier1), steps.tierLimit);
    co_await first;
    // A timed-out tier returns normally, and openStore's own fallback may not have run by then.
    // The configuration holder created below needs a store in place; a replacement step that
    // installs none ends up here as well.
    if (!platform::state::HydratedStorageRegistry::current()) {
        keepStateInMemory("still opening at the tier limit");
    }
    log.step("Tier 1 (storage + localNotif + waManager) done");

    // The base-URL override reaches the API client before any server call of the session holder or the
    // push-token manager.
    Vars::appConfigurationCubit();
    QCoro::Task<void> session = run(steps.restoreSession, &restoreSession);
    // Awaited outside the tiers: only a limit set by the caller applies here, and a failure ends
    // the bootstrap before tier 2.
    co_await session;

    if (!steps.voipSetup) {
        // Created before the tier runs, so that a failure to create them ends the bootstrap.
        Vars::voipCubit();
        Vars::router();
    }
    std::vector<QCoro::Task<void>> tier2;
    tier2.push_back(run(steps.voipSetup, &voipSetup));
    tier2.push_back(run(steps.initCloudPush, &initCloudPush));
    QCoro::Task<void> second = tier(2, std::move(tier2), steps.tierLimit);
    co_await second;
    log.step("Tier 2 (voipSetup, FCM skipped) done");

    // Nothing awaits this task, so the line below can be logged while it is still working.
    platform::async::spawn(run(steps.initPushTokenManager, &initPushTokenManager),
                           "DesktopPushTokenManager.init");
    log.step("bootstrap complete");
}

}  // namespace tandrell::shell
