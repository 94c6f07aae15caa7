/*
 * Builds the table of functions through which the background push handler reaches the services.
 * The setUp entry awaits Vars::init, opens the persisted store and only then switches token
 * refreshing off. The other entries look their service up at each call, apart from the logger,
 * which is resolved when the table is built.
 */
#include "root/startup/background_push_setup.h"

#include "accounts/auth_cubit.h"
#include "calls/call_cubit.h"
#include "calls/telecom_channel.h"
#include "core/api/dio_client.h"
#include "core/device/device_info_service.h"
#include "core/storage/initialize_hydrated_storage.h"
#include "root/startup/vars.h"

namespace tandrell::shell {
namespace {

// A worker reads the session but never rotates its tokens: the application owns them.
QCoro::Task<void> setUpWorker() {
    QCoro::Task<void> init = Vars::init();
    co_await init;
    auto opening = core::initializeHydratedStorage(true);
    co_await opening;
    // Reached only when both waits above succeed; if one throws, the hook keeps its earlier value.
    core::DioClient::sessionHooks().refreshTokenProvider = [] {
        return std::optional<std::string>();
    };
}

// A call still connecting counts as under way; without an ongoing call the first test ends the
// check before a status is read.
bool connectedOrConnecting(const calls::CallState& state) {
    return state.ongoingCall && (state.ongoingCall->callStatus == calls::CallStatus::connected ||
                                 state.ongoingCall->callStatus == calls::CallStatus::connecting);
}

}  // namespace

accounts::BackgroundPushServices backgroundPushServices() {
    accounts::BackgroundPushServices services;
    services.logger = &Vars::loggerRepository();
    services.setUp = &setUpWorker;
    services.signedIn = [] {
        return Vars::authCubit().state().isLoggedIn;
    };
    services.deviceId = [] {
        return core::DeviceInfoService::getDeviceId();
    };
    services.callUnderWay = [] {
        return connectedOrConnecting(Vars::callCubit().state());
    };
    services.cancelIncomingCallFsi = [](std::string state, std::string uuid) {
        return Vars::telecomChannel().cancelIncomingCallFsi(std::move(state), std::move(uuid));
    };
    services.notifications = [] {
        return &Vars::localNotificationManager();
    };
    return services;
}

}  // namespace tandrell::shell
