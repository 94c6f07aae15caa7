#pragma once

#include "platform/async/lifetime.h"
#include "platform/state/subscription.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace platform::system {
class PreferenceStore;
}  // namespace platform::system
namespace tandrell::core {
class LoggerRepository;
}  // namespace tandrell::core

namespace tandrell::accounts {

class AuthCubit;
struct AuthState;

// The preference key of the last verified registration; nothing reads it.
inline constexpr const char* kDesktopPushTokenMarkerKey = "desktop_push_token_last_synced_v1";
inline constexpr const char* kDesktopTokenType = "windows";
inline constexpr const char* kDesktopTokenPrefix = "desktop-reachability:";

struct DesktopPushTokenManagerOptions {
    // The installation's device id; DeviceInfoService::getDeviceId when not set.
    std::function<QCoro::Task<QString>()> deviceId;
    // The preference store that holds the marker; the application's when null.
    platform::system::PreferenceStore* preferences = nullptr;
};

// Keeps this desktop's reachability entry ("windows", "desktop-reachability:" and the device id) registered
// with the server while a client is signed in. Bound once, by `init`, to the session holder: every state it
// publishes while signed in starts an attempt, every signed-out one removes the marker. At most one attempt
// runs; requests that arrive meanwhile collapse into one follow-up. Never lets a failure out. Used on the
// application's event loop; it must go before the session holder it is bound to.
class DesktopPushTokenManager {
public:
    using Options = DesktopPushTokenManagerOptions;

    explicit DesktopPushTokenManager(Options options = {});
    ~DesktopPushTokenManager();
    DesktopPushTokenManager(const DesktopPushTokenManager&) = delete;
    DesktopPushTokenManager& operator=(const DesktopPushTokenManager&) = delete;

    // Effective on the first call only.
    QCoro::Task<void> init(AuthCubit& auth, core::LoggerRepository& logger);
    // After init: removes the marker, then runs an attempt.
    QCoro::Task<void> forceResync();

    bool initialized() const { return auth_ != nullptr; }
    bool syncing() const { return syncing_; }

private:
    struct Entry {
        QString type;
        QString token;
        QString deviceId;
    };

    void onSessionState(const AuthState& state);
    QCoro::Task<void> attempt();
    QCoro::Task<void> synchronise();
    QCoro::Task<std::optional<Entry>> buildEntry();
    void finish();
    void removeMarker();
    void writeMarker(const Entry& entry);
    platform::system::PreferenceStore* preferences();

    Options options_;
    AuthCubit* auth_ = nullptr;
    core::LoggerRepository* logger_ = nullptr;
    platform::state::Subscription subscription_;
    bool syncing_ = false;
    bool resyncRequested_ = false;
    platform::async::Lifetime lifetime_;
};

}  // namespace tandrell::accounts
