/*
 * Registers this desktop's token entry with the server and notes a confirmed registration in the
 * preferences. Signed-in session states and forceResync() lead to attempt(), which lets one
 * synchronisation run at a time and turns requests made meanwhile into one follow-up. A run builds
 * the entry from the device id, sends it through the session holder and writes the marker only
 * when the server's answer contains the token. The session holder and logger come from init(), so
 * nothing is synchronised before it. Coroutines check the lifetime token after a wait before they
 * use members again.
 */
#include "accounts/desktop_push_token_manager.h"

#include "accounts/auth_cubit.h"
#include "core/device/device_info_service.h"
#include "core/logging/logger_repository.h"
#include "platform/async/spawn.h"
#include "platform/http/http_error.h"
#include "platform/system/preference_store.h"

namespace tandrell::accounts {
namespace {

constexpr const char* kTag = "DesktopPushTokenManager: ";

std::string failureText(const std::exception_ptr& failure) {
    return platform::http::describeFailure(failure).toStdString();
}

}  // namespace

DesktopPushTokenManager::DesktopPushTokenManager(Options options) : options_(std::move(options)) {}

DesktopPushTokenManager::~DesktopPushTokenManager() {
    lifetime_.end();
}

// The stored session holder doubles as the sign of being bound, so a later call returns without
// subscribing again.
QCoro::Task<void> DesktopPushTokenManager::init(AuthCubit& auth, core::LoggerRepository& logger) {
    if (auth_ != nullptr) {
        co_return;
    }
    auth_ = &auth;
    logger_ = &logger;
    subscription_ = auth.listen([this](const AuthState& state) { onSessionState(state); });
    // A session that is already signed in gets its attempt here instead of waiting for its next
    // published state.
    if (auth.state().isLoggedIn) {
        QCoro::Task<void> first = attempt();
        co_await first;
    }
}

// When an attempt is already running, this only requests a follow-up and returns without waiting
// for it.
QCoro::Task<void> DesktopPushTokenManager::forceResync() {
    if (auth_ == nullptr) {
        co_return;
    }
    removeMarker();
    QCoro::Task<void> running = attempt();
    co_await running;
}

void DesktopPushTokenManager::onSessionState(const AuthState& state) {
    if (state.isLoggedIn) {
        platform::async::spawn(attempt(), "DesktopPushTokenManager attempt");
    } else {
        removeMarker();
    }
}

// No wait lies between testing syncing_ and setting it, so on the one event loop two attempts
// can't both get through. A request made during a run is remembered before anything else is
// checked; the follow-up then looks at the sign-in state itself.
QCoro::Task<void> DesktopPushTokenManager::attempt() {
    if (syncing_) {
        resyncRequested_ = true;
        co_return;
    }
    if (auth_ == nullptr) {
        co_return;
    }
    if (!auth_->state().isLoggedIn) {
        logger_->debug(std::string(kTag) + "not logged in, skipping sync");
        co_return;
    }
    auto alive = lifetime_.token();
    syncing_ = true;
    // The failure is carried out of the catch so that it is logged only after the lifetime check,
    // because the logger pointer is a member.
    std::exception_ptr failure;
    try {
        QCoro::Task<void> running = synchronise();
        co_await running;
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.gone("DesktopPushTokenManager attempt")) {
        co_return;
    }
    if (failure) {
        core::LogErrorDetails details;
        details.error = failureText(failure);
        logger_->error(std::string(kTag) + "sync failed: " + *details.error, details);
    }
    finish();
}

// syncing_ must be false before the follow-up starts, or that attempt would merely set the request
// flag and return. Three requests during one run set the same flag and so cause a single
// follow-up; clearing it first lets requests made during the follow-up count anew.
void DesktopPushTokenManager::finish() {
    syncing_ = false;
    if (resyncRequested_) {
        resyncRequested_ = false;
        platform::async::spawn(attempt(), "DesktopPushTokenManager follow-up");
    }
}

QCoro::Task<void> DesktopPushTokenManager::synchronise() {
    auto alive = lifetime_.token();
    QCoro::Task<std::optional<Entry>> building = buildEntry();
    const std::optional<Entry> entry = co_await building;
    if (alive.gone("DesktopPushTokenManager entry")) {
        co_return;
    }
    if (!entry) {
        logger_->warning(std::string(kTag) + "could not build token entry");
        co_return;
    }
    core::models::PushMessageToken token;
    token.type = entry->type.toStdString();
    token.token = entry->token.toStdString();
    token.isPushKit = false;
    token.deviceId = entry->deviceId.toStdString();
    QCoro::Task<std::vector<core::models::PushMessageToken>> syncing = auth_->syncPushMessageTokens({token});
    const std::vector<core::models::PushMessageToken> server = co_await syncing;
    if (alive.gone("DesktopPushTokenManager sync")) {
        co_return;
    }
    // A call that returns is not proof enough: the token has to be in the list the server answered
    // with, or the marker is left unwritten.
    if (!AuthCubit::tokenPresentOnServer(token, server)) {
        logger_->warning(std::string(kTag) + token.type + " missing from server after sync");
        co_return;
    }
    writeMarker(*entry);
    logger_->info(std::string(kTag) + "synced " + token.type +
                  " reachability token (deviceId=" + *token.deviceId + ")");
}

// Without a device id there is no entry, as the token is made from it: the id "abc" gives the
// token "desktop-reachability:abc".
QCoro::Task<std::optional<DesktopPushTokenManager::Entry>> DesktopPushTokenManager::buildEntry() {
    QCoro::Task<QString> reading =
        options_.deviceId ? options_.deviceId() : core::DeviceInfoService::getDeviceId();
    const QString deviceId = co_await reading;
    if (deviceId.isEmpty()) {
        co_return std::nullopt;
    }
    co_return Entry{QString::fromLatin1(kDesktopTokenType),
                    QString::fromLatin1(kDesktopTokenPrefix) + deviceId, deviceId};
}

platform::system::PreferenceStore* DesktopPushTokenManager::preferences() {
    return options_.preferences != nullptr ? options_.preferences
                                           : &platform::system::PreferenceStore::instance();
}

// For the id "abc" the stored text is "windows:desktop-reachability:abc:abc". An exception from
// the store ends up in attempt(), which logs it as a failed sync.
void DesktopPushTokenManager::writeMarker(const Entry& entry) {
    preferences()->setString(QString::fromLatin1(kDesktopPushTokenMarkerKey),
                             entry.type + QLatin1Char(':') + entry.token + QLatin1Char(':') + entry.deviceId);
}

// A marker that cannot be removed is only stale; nothing reads it.
void DesktopPushTokenManager::removeMarker() {
    try {
        preferences()->remove(QString::fromLatin1(kDesktopPushTokenMarkerKey));
    } catch (const std::exception& error) {
        logger_->warning(std::string(kTag) + "could not remove the marker: " + error.what());
    }
}

}  // namespace tandrell::accounts
