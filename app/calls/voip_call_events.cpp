// The call's own channel as the engine reads it: which publications concern the current call, and what each
// status does.
#include "calls/call_publication.h"
#include "calls/voip_cubit.h"
#include "core/device/device_info_service.h"
#include "core/logging/logger_repository.h"
#include "platform/async/spawn.h"
#include "platform/http/http_error.h"

namespace tandrell::calls {
namespace {

std::string orNull(const std::optional<std::string>& text) {
    return text.value_or("null");
}

// An exact match, case included; an empty status is not final.
bool isFinalStatus(const std::string& status) {
    return status == "Hangup" || status == "Rejected" || status == "Finished" || status == "Not Answer";
}

// The uuid while the phase is Ringing, and nothing in another phase, even one that holds a call.
std::optional<std::string> ringingUuid(const VoipCallState& phase) {
    if (const auto* ringing = std::get_if<phase::Ringing>(&phase)) {
        return ringing->callData.uuid;
    }
    return std::nullopt;
}

// Started without waiting; a failure is the consent flow's own and only logged.
QCoro::Task<void> askConsent(std::shared_ptr<CallConsent> consent, core::LoggerRepository& logger,
                             std::string agent, std::string callId) {
    // The task has its own share of the consent flow, which therefore lives as long as the dialog
    // is awaited. The logger is a plain reference and has to outlive the task.
    try {
        QCoro::Task<void> asking =
            consent->showRemoteControlRequestDialog(std::move(agent), std::move(callId));
        co_await asking;
    } catch (...) {
        const std::string text = platform::http::describeFailure(std::current_exception()).toStdString();
        logger.error("remote control dialog failed: " + text, core::LogErrorDetails{text, std::nullopt, {}});
    }
}

}  // namespace

// Connects the client, adds the call's channel and then starts handling it, in that order. The
// engine can be closed during a wait, so the token is asked before callEvents_ is touched again. A
// failure passes to the caller: onCallConnected logs it and goes on.
QCoro::Task<void> VoipCubit::initializeCallEvents(std::string uuid) {
    auto alive = lifetime_.token();
    const QString channel = CallEventChannels::channelOf(uuid);
    QCoro::Task<void> initializing = callEvents_.initCentrifuge();
    co_await initializing;
    if (alive.gone("_initCentrifuge")) {
        co_return;
    }
    QCoro::Task<void> adding = callEvents_.addSubscription(channel);
    co_await adding;
    if (alive.gone("_addSubscription")) {
        co_return;
    }
    QCoro::Task<void> handling = callEvents_.handleSubscription(channel);
    co_await handling;
}

// Takes away the channel of one call and leaves the client up; closeCallEvents drops the client
// itself.
QCoro::Task<void> VoipCubit::disposeCallEvents(std::string uuid) {
    QCoro::Task<void> removing = callEvents_.removeSubscription(CallEventChannels::channelOf(uuid));
    co_await removing;
}

void VoipCubit::closeCallEvents() {
    callEvents_.dropClient();
}

// Returns at once. The coroutine takes both arguments by value, so it does not depend on the
// caller's references after its first wait.
void VoipCubit::onCallPublication(const QString& channel, const QByteArray& data) {
    platform::async::spawn(handleCallPublication(channel, data), "[VoipCubit] call channel publication");
}

// Filters first, then acts: the publication must be a JSON object and must name either the shared
// record or the call ringing in the engine. The status then picks one action, and a status with no
// matching branch does nothing.
QCoro::Task<void> VoipCubit::handleCallPublication(QString channel, QByteArray data) {
    const std::string named = channel.toStdString();
    const std::optional<CallPublication> read = CallPublication::read(data);
    if (!read) {
        logger_.debug("Centrifuge call event on " + named + " dropped: not a JSON object");
        co_return;
    }
    // A copy, taken once. There is no wait between here and the choice of branch, so the record
    // and the phase are judged at the same moment.
    const std::optional<AppCallData> shared = callCubit_.state().ongoingCall;
    logger_.info("Centrifuge call_status received on " + named + ": status=" + orNull(read->status) +
                 " callId=" + orNull(read->callId) + " ongoingUuid=" + (shared ? shared->uuid : "null") +
                 " ongoingStatus=" + (shared ? core::models::toString(shared->callStatus) : "null"));
    // The callId is tested first because two empty optionals compare equal: without that, a
    // publication naming no call would match an engine that is not ringing.
    const bool ringingHere = read->callId && ringingUuid(state().callState) == read->callId;
    // One match is enough, since the shared record and the engine's phase are separate state and
    // may name different calls.
    const bool aboutShared = read->callId && shared && shared->uuid == *read->callId;
    if (!aboutShared && !ringingHere) {
        logger_.debug(std::string("Centrifuge guard rejected event (ongoing=") + (shared ? "set" : "null") +
                      ", callIdStr=" + orNull(read->callId) +
                      ", voipRinging=" + (ringingHere ? "true" : "false") + ")");
        co_return;
    }
    const std::string status = read->status.value_or("");
    // Set by now: both matches above require a callId, and the guard has returned when neither
    // held.
    const std::string& callId = *read->callId;
    const bool sharedRinging = shared && shared->callStatus == CallStatus::ringing;
    // Counts while the call still rings here. Once both the record and the phase have moved on to
    // connecting, the same publication has no effect.
    if (status == "Accepted" && (sharedRinging || ringingHere)) {
        QCoro::Task<void> ending = onAcceptedElsewhere(read->acceptedByDeviceId);
        co_await ending;
    } else if (status == "requestRemoteControl") {
        onRemoteControlRequest(read->agentName, callId);
    } else if (status == "remoteControlCanceled") {
        QCoro::Task<void> cancelling = onRemoteControlCanceled(callId, read->reason);
        // Needs a call that rings or is live, so a final status repeated after the record has
        // ended adds no second CallEnded.
        co_await cancelling;
    } else if (isFinalStatus(status) && (ringingHere || (shared && isLiveStatus(shared->callStatus)))) {
        logger_.info("Centrifuge call finished (" + status + ") for active call; ending locally");
        // The server ended it: the shared teardown runs, without "/endCall".
        add(event::CallEnded{false, false});
    }
}

QCoro::Task<void> VoipCubit::onAcceptedElsewhere(std::optional<std::string> acceptedBy) {
    auto alive = lifetime_.token();
    QCoro::Task<QString> asking = core::DeviceInfoService::getDeviceId();
    const QString deviceId = co_await asking;
    if (alive.gone("getDeviceId")) {
        co_return;
    }
    // An event without a device id counts as accepted elsewhere and ends the ringing here.
    if (acceptedBy && *acceptedBy == deviceId.toStdString()) {
        logger_.info("Centrifuge Accepted event is from this device, ignoring");
        co_return;
    }
    logger_.info("ending incoming call as it was accepted elsewhere (device: " + orNull(acceptedBy) + ")");
    // The second flag is false because the call goes on at the other device: the server must not
    // be told to end it.
    add(event::CallEnded{state().isLocal(), false});
}

void VoipCubit::onRemoteControlRequest(const std::optional<std::string>& agentName,
                                       const std::string& callId) {
    // The name from the publication, else the translated default, else the bare translation key
    // when no translator is set.
    const std::string agent =
        agentName ? *agentName
                  : (translate_ ? translate_(QStringLiteral("supportAgentDefault")).toStdString()
                                : std::string("supportAgentDefault"));
    logger_.info("requestRemoteControl received from " + agent + " for " + callId +
                 "; opening consent dialog");
    // Not awaited, so the handling of this publication ends while the dialog is open, and a later
    // remoteControlCanceled can still close it.
    platform::async::spawn(askConsent(seams_.consent, logger_, agent, callId),
                           "[VoipCubit] remote control consent");
}

// The request can be at two stages, an open dialog or the accessibility wait after it. Both are
// checked, and a failure in the first does not keep the second from being aborted.
QCoro::Task<void> VoipCubit::onRemoteControlCanceled(std::string callId, std::optional<std::string> reason) {
    auto alive = lifetime_.token();
    const std::optional<std::string> dialog = seams_.consent->openDialogCallId();
    const std::optional<std::string> waiting = seams_.consent->accessibilityWaitCallId();
    logger_.info("remoteControlCanceled received for " + callId + " (openDialog=" + orNull(dialog) +
                 ", a11yWait=" + orNull(waiting) + ", reason=" + orNull(reason) +
                 "); dismissing dialog / aborting a11y wait if applicable");
    // Equal only when a dialog is open for this very call; a dialog for another call stays.
    if (dialog == callId) {
        try {
            QCoro::Task<void> dismissing = seams_.consent->dismissDialog();
            co_await dismissing;
        } catch (...) {
            if (alive.gone("dismissDialog")) {
                co_return;
            }
            logger_.error("Failed to auto-dismiss RC dialog: " +
                          platform::http::describeFailure(std::current_exception()).toStdString());
        }
        if (alive.gone("dismissDialog")) {
            co_return;
        }
    }
    // Asked afresh rather than taken from the value logged above, because the wait for the dialog
    // may have let the flow move on.
    if (seams_.consent->accessibilityWaitCallId() == callId) {
        try {
            QCoro::Task<void> aborting = seams_.consent->abortAccessibilityWait();
            co_await aborting;
        } catch (...) {
            if (alive.gone("abortAccessibilityWait")) {
                co_return;
            }
            logger_.error("Failed to abort accessibility wait: " +
                          platform::http::describeFailure(std::current_exception()).toStdString());
        }
    }
}

}  // namespace tandrell::calls
