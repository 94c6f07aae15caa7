/*
 * Runs the server work that a signed-in desktop frame needs. The conversations, the device report
 * and the locale sync start together and are awaited as one, so the push-token resync begins only
 * after all three have finished. The frame's token is looked at after that wait, because the frame
 * can close while the requests are under way. The resync itself is spawned and not awaited.
 */
#include "root/layout/session_bootstrap.h"

#include "accounts/auth_cubit.h"
#include "chat/engine/chat_cubit.h"
#include "core/api/auth_repository.h"
#include "core/device/device_info_service.h"
#include "core/logging/logger_repository.h"
#include "platform/async/spawn.h"
#include "platform/async/when_all.h"
#include "platform/system/console_line.h"
#include "shell/config/app_configuration_cubit.h"

namespace tandrell::shell {

QCoro::Task<void> updateDashboardDeviceUid(core::AuthRepository& repository, core::LoggerRepository& logger) {
    try {
        QCoro::Task<QString> identifying = core::DeviceInfoService::getDeviceId();
        const QString deviceId = co_await identifying;
        QCoro::Task<platform::state::Json> collecting = core::DeviceInfoService::collect();
        platform::state::Json info = co_await collecting;
        QCoro::Task<core::models::Json> reporting =
            repository.updateDevice(deviceId.toStdString(), std::move(info));
        co_await reporting;
    } catch (const std::exception& error) {
        // A std::exception stops here, so a failed device report does not count as a failure in
        // runSessionBootstrap, and the resync still follows.
        logger.error(std::string("failed to update device id ") + error.what());
    }
}

QCoro::Task<void> runSessionBootstrap(DesktopLayoutServices services, platform::async::LifetimeToken frame) {
    if (services.auth == nullptr || !services.auth->state().isLoggedIn) {
        if (services.logger != nullptr) {
            services.logger->debug("DesktopLayout: signed out, session bootstrap skipped");
        }
        co_return;
    }
    std::optional<std::string> failure;
    try {
        std::vector<QCoro::Task<void>> together;
        // Once signed in, chat, repository, logger and configuration must all be set; forceResync
        // may stay empty.
        together.push_back(services.chat->activateConversations());
        together.push_back(updateDashboardDeviceUid(*services.repository, *services.logger));
        together.push_back(services.configuration->syncClientLocaleInfo());
        QCoro::Task<void> all = platform::async::whenAll(std::move(together));
        co_await all;
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "unknown error";
    }
    // A frame closed meanwhile (sign-out) asks for no resync on behalf of a session that has ended.
    if (frame.gone("session bootstrap")) {
        co_return;
    }
    if (failure) {
        platform::system::printLine("DesktopLayout: bootstrap failed: " + *failure);
        co_return;
    }
    // An empty std::function throws when called, hence the test.
    if (services.forceResync) {
        platform::async::spawn(services.forceResync(), "DesktopPushTokenManager.forceResync");
    }
}

}  // namespace tandrell::shell
