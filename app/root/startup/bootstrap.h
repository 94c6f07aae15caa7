#pragma once

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

namespace tandrell::shell {

// The limits of the start-up steps.
inline constexpr std::chrono::milliseconds kBootstrapLimit{45'000};
inline constexpr std::chrono::milliseconds kBootstrapTierLimit{30'000};

// What the tiers run; each empty step runs the product's own operation.
struct BootstrapSteps {
    std::chrono::milliseconds tierLimit = kBootstrapTierLimit;
    std::function<QCoro::Task<void>()> varsInit;
    std::function<QCoro::Task<void>()> openStore;
    std::function<QCoro::Task<void>()> initLocalNotifications;
    std::function<QCoro::Task<void>()> restoreSession;
    std::function<QCoro::Task<void>()> voipSetup;
    std::function<QCoro::Task<void>()> initCloudPush;
    // Started without waiting once tier 2 is done.
    std::function<QCoro::Task<void>()> initPushTokenManager;
};

// Prepares the services: Vars.init, tier 1 (persisted-state store and toasts), the session tokens, tier 2
// (call engine set-up and cloud-push holder), then the push-token manager without waiting. A tier over its
// limit is logged and skipped; any other failure ends the bootstrap with that failure. When the store
// cannot be opened, holders are kept in memory for this run.
QCoro::Task<void> bootstrapTandrell(BootstrapSteps steps = {});

}  // namespace tandrell::shell
