/*
 * Keeps the call record and its UI flags as one published state and tells the server when this
 * device answers. Answering takes the uuid from the state, waits for the device id and sends both;
 * a refusal whose text shows that the call is over becomes false with a warning.
 */
#include "calls/call_cubit.h"

#include "core/api/auth_repository.h"
#include "core/device/device_info_service.h"
#include "core/logging/logger_repository.h"
#include "platform/http/http_error.h"

namespace tandrell::calls {
namespace {

// The server's "message" when it sent one, else the failure's own message.
std::string failureMessage(const platform::http::HttpError& error) {
    if (error.response()) {
        const Json& body = error.response()->data;
        if (body.is_object()) {
            const auto found = body.find("message");
            if (found != body.end() && found->is_string()) {
                return found->get<std::string>();
            }
        }
    }
    return error.message().toStdString();
}

// Matched by case-sensitive substring: other wording from the server would make the same refusal
// propagate as an error.
bool meansCallIsOver(const std::string& message) {
    return message.find("final state") != std::string::npos ||
           message.find("cannot be accepted") != std::string::npos;
}

}  // namespace

CallCubit::CallCubit(core::AuthRepository& repository, core::LoggerRepository& logger,
                     std::shared_ptr<platform::state::HydratedStorage> storage)
    : PersistedStateHolder(kStorageKey, CallState{}, std::move(storage)),
      repository_(repository),
      logger_(logger) {}

void CallCubit::canShowCallScreen(bool show) {
    CallState next = state();
    next.showCallScreen = show;
    publish(std::move(next));
}

QCoro::Task<bool> CallCubit::acceptCall() {
    if (!state().ongoingCall) {
        co_return false;
    }
    auto alive = lifetime_.token();
    // Copied before the first wait, since the state may be replaced or lose its call while the
    // device id is fetched.
    const std::string uuid = state().ongoingCall->uuid;
    QCoro::Task<QString> identifying = core::DeviceInfoService::getDeviceId();
    const QString deviceId = co_await identifying;
    // repository_ is reached through this object, so nothing below may run once the holder is
    // gone.
    if (alive.gone("[CallCubit] acceptCall")) {
        throw platform::async::OwnerGone("the call record holder was destroyed");
    }
    // Carries the refusal's text out of the handler to the warning, which needs a second lifetime
    // check before logger_ is used.
    std::string skipped;
    try {
        QCoro::Task<Json> accepting = repository_.acceptCall(uuid, deviceId.toStdString());
        co_await accepting;
        co_return true;
    } catch (const platform::http::HttpError& error) {
        const std::string message = failureMessage(error);
        if (!meansCallIsOver(message)) {
            throw;
        }
        skipped = message;
    }
    if (alive.gone("[CallCubit] acceptCall")) {
        co_return false;
    }
    logger_.warning("acceptCall skipped for " + uuid + ": " + skipped);
    co_return false;
}

}  // namespace tandrell::calls
