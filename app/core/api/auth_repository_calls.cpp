// The call and remote-control family.
#include "core/api/auth_repository.h"

#include "core/api/dio_client.h"
#include "core/api/result_shape.h"

namespace tandrell::core {

// Maps the app's call states to the words the server uses. They differ from the enumerator names,
// so neither can be derived from the other: connected is "Accepted", connecting is "Started" and
// disconnecting is "Hangup".
std::string AuthRepository::serverStatusText(models::CallStatus status) {
    using models::CallStatus;
    // There is no default case, so a compiler with switch warnings on can point out a new state
    // that has no text yet.
    switch (status) {
        case CallStatus::idle:
            return "Created";
        case CallStatus::ringing:
            return "Ringing";
        case CallStatus::connected:
            return "Accepted";
        case CallStatus::ended:
            return "Finished";
        case CallStatus::rejected:
            return "Rejected";
        case CallStatus::connecting:
            return "Started";
        case CallStatus::disconnecting:
            return "Hangup";
    }
    // Reached only by a value outside the listed enumerators, such as a bad cast; it then reads
    // the same as idle.
    return "Created";
}

QCoro::Task<models::GetCallStatus> AuthRepository::getCallStatus(std::string callId) {
    Json body = Json{{"callId", std::move(callId)}};
    const Json data = co_await postForData(QString::fromUtf8("/getCallStatus"), std::move(body));
    co_return models::GetCallStatus::fromJson(requireObject(data, "data"));
}

QCoro::Task<AuthRepository::Json> AuthRepository::acceptCall(std::string callId, std::string deviceId) {
    Json body = Json{{"callId", std::move(callId)}, {"deviceId", std::move(deviceId)}};
    const Json data = co_await postForData(QString::fromUtf8("/acceptCall"), std::move(body));
    // Returns the inner "data" object, so callers do not see the outer layer of the reply.
    co_return requireObject(data, "data");
}

QCoro::Task<AuthRepository::Json> AuthRepository::endCall(std::string callId, std::string deviceId) {
    Json body{{"callId", std::move(callId)}};
    // The key is added only for a real id: with callId "c1" and an empty deviceId the body is
    // {"callId":"c1"}, not one with an empty deviceId.
    if (!deviceId.empty()) {
        body["deviceId"] = std::move(deviceId);
    }
    const Json data = co_await postForData(QString::fromUtf8("/endCall"), std::move(body));
    co_return requireObject(data, "data");
}

QCoro::Task<> AuthRepository::updateCallStatus(std::string callId, models::CallStatus status) {
    // Taken before the await, because the logger may be gone by the time the reply arrives.
    auto alive = lifetime_.token();
    // For callId "c1" and the state ended, the body is {"callId":"c1","status":"Finished"}.
    Json body = Json{{"callId", std::move(callId)}, {"status", serverStatusText(status)}};
    const auto response = co_await post(QString::fromUtf8("/updateCallStatus"), std::move(body));
    // The reply is used for nothing but this log line, so it is skipped when the repository is
    // gone, and the text is not built when that level is not printed.
    if (alive && LoggerRepository::isPrinted(LogLevel::finest)) {
        logger_.debug(response.data.dump());
    }
}

QCoro::Task<> AuthRepository::acknowledgeCallPush(std::string callId, std::string pushAckState) {
    auto alive = lifetime_.token();
    // Building the body and sending both sit inside the try, so a failure in either ends here and
    // the caller carries on. Do not rely on this operation to report a lost acknowledgement.
    try {
        Json body = Json{{"callId", std::move(callId)}, {"pushAckState", std::move(pushAckState)}};
        co_await post(QString::fromUtf8("/acknowledgeCallPush"), std::move(body));
    } catch (const std::exception& e) {
        // The handler can run after the repository is destroyed, so the logger is used only while
        // the token holds; otherwise the failure is dropped silently.
        if (alive)
            logger_.debug(std::string("acknowledgeCallPush ignored a failure: ") + e.what());
    } catch (...) {
    }
}

QCoro::Task<> AuthRepository::signalClientReadyForRemoteControl(std::string callId) {
    auto alive = lifetime_.token();
    // Swallows failures in the same way as acknowledgeCallPush; an exception that is not a
    // std::exception is dropped without a log line.
    try {
        Json body = Json{{"callId", std::move(callId)}};
        co_await post(QString::fromUtf8("/signalClientReadyForRemoteControl"), std::move(body));
    } catch (const std::exception& e) {
        if (alive)
            logger_.debug(std::string("signalClientReadyForRemoteControl ignored a failure: ") + e.what());
    } catch (...) {
    }
}

QCoro::Task<> AuthRepository::remoteControlAccessGranted(std::string callId) {
    Json body = Json{{"callId", std::move(callId)}};
    // No try here: a failure is kept in the task and rethrown when the caller awaits it. If nobody
    // awaits the task, it goes unnoticed.
    co_await post(QString::fromUtf8("/remoteControlAccessGranted"), std::move(body));
}

QCoro::Task<> AuthRepository::remoteControlEnded(std::string callId, std::string reason) {
    // The reason is required and is sent even when empty.
    Json body = Json{{"callId", std::move(callId)}, {"reason", std::move(reason)}};
    co_await post(QString::fromUtf8("/remoteControlEnded"), std::move(body));
}

QCoro::Task<> AuthRepository::rejectRemoteControl(std::string callId, std::optional<std::string> reason) {
    Json body{{"callId", std::move(callId)}};
    // Tests for presence, not for content: nullopt leaves the key out, while "" sends
    // {"reason":""} next to the callId. This differs from deviceId in endCall, where empty means
    // absent.
    if (reason) {
        body["reason"] = *reason;
    }
    co_await post(QString::fromUtf8("/rejectRemoteControl"), std::move(body));
}

}  // namespace tandrell::core
