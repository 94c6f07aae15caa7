// The call engine's incoming, accept, reject and connected handlers.
#include "calls/call_finished_query.h"
#include "calls/engine_line.h"
#include "calls/voip_cubit.h"

#include "core/api/auth_repository.h"
#include "core/logging/logger_repository.h"
#include "platform/async/spawn.h"
#include "platform/async/time_limit.h"

#include <QTimer>

namespace tandrell::calls {
namespace {

std::string orNull(const std::optional<std::string>& value) {
    return value ? *value : std::string("null");
}

// Lets a missing record and a uuid be compared or logged as one value.
std::optional<std::string> uuidOf(const std::optional<AppCallData>& call) {
    return call ? std::optional<std::string>(call->uuid) : std::nullopt;
}

// A member that must be a text; anything else fails the join.
std::string requiredText(const Json& data, const char* key) {
    // The type counts as well as the presence: {"callPin": 1234} throws because the value is a
    // number. An empty text passes.
    const auto found = data.find(key);
    if (found == data.end() || !found->is_string()) {
        throw std::invalid_argument(std::string("the call record has no text \"") + key + "\"");
    }
    return found->get<std::string>();
}

}  // namespace

// Reports a status and swallows a failure after logging it. For the awaited ringing report it also
// settles ringingReportAnswered_, which is what afterRingingReport waits on.
QCoro::Task<void> VoipCubit::updateBackendCallStatus(std::string uuid, CallStatus status) {
    auto alive = lifetime_.token();
    std::optional<platform::async::Completion<>> answered;
    // Only the ringing report of the call named in ringingReportedFor_ gets a completion. The
    // local copy lets the code after the wait settle it without touching the member, which may by
    // then belong to another call or a closed engine.
    if (status == CallStatus::ringing && ringingReportedFor_ == uuid) {
        answered = ringingReportAnswered_.emplace();
    }
    try {
        QCoro::Task<> reporting = repository_.updateCallStatus(uuid, status);
        co_await reporting;
    } catch (...) {
        if (!alive.gone("updateBackendCallStatus")) {
            logger_.debug("updateBackendCallStatus failed (non-fatal): " +
                          failureText(std::current_exception()));
        }
    }
    // Reached after a failure too. A waiter needs to know that the report is over, not that it
    // succeeded; otherwise it would sit out the full time limit.
    if (answered) {
        answered->succeed();
    }
}

// Holds back an answer until the ringing report of the same call is over, so that the server does
// not hear "ringing" after "accepted". It returns at once when no report is pending, gives up
// waiting after ringingReportWait_, and throws OwnerGone if the engine closed meanwhile.
QCoro::Task<void> VoipCubit::afterRingingReport(std::string uuid) {
    if (ringingReportedFor_ != uuid) {
        // Only a record that still rings could be reported later.
        const std::optional<AppCallData>& shared = callCubit_.state().ongoingCall;
        // Marks the uuid as reported although nothing was sent, and drops the completion of an
        // earlier call. onAcceptCall has already moved the record to connecting when it gets here,
        // so this applies to callers that come while it still rings.
        if (shared && shared->uuid == uuid && shared->callStatus == CallStatus::ringing) {
            engineLine("No RINGING /updateCallStatus for " + uuid + ": the server hears of its answer first");
            ringingReportedFor_ = uuid;
            ringingReportAnswered_.reset();
        }
        co_return;
    }
    // Either no report was started or it has been answered: nothing to wait for.
    if (!ringingReportAnswered_ || ringingReportAnswered_->settled()) {
        co_return;
    }
    auto alive = lifetime_.token();
    engineLine("Waiting for the server to answer the RINGING report of " + uuid);
    // A copy, because the member can be reset or replaced for another call while this one waits.
    const platform::async::Completion<> answered = *ringingReportAnswered_;
    try {
        QCoro::Task<void> waiting =
            platform::async::withTimeLimit(answered.wait(), ringingReportWait_, "[VoipCubit] ringing report");
        co_await waiting;
    } catch (const platform::async::TimeLimitExceeded&) {
        // A slow server does not fail the answer; the wait just ends.
        if (!alive.gone("ringing report")) {
            engineLine("The RINGING report of " + uuid + " was not answered within " +
                       platform::async::limitText(ringingReportWait_) + "; going on");
        }
    }
    // Throws instead of returning, since a plain return would look like "go on":
    // markCallAsAnswered uses callCubit_ right after this without a check of its own.
    if (alive.gone("ringing report")) {
        throw platform::async::OwnerGone("the call engine was closed");
    }
}

// With data the shared record is rebuilt from it, otherwise the current one is reused; either way
// the given status replaces the one it held. With neither, nothing is emitted.
void VoipCubit::updateOngoingCall(CallStatus status, std::optional<Json> data) {
    std::optional<AppCallData> record =
        data ? std::optional<AppCallData>(AppCallData::fromJson(*data)) : callCubit_.state().ongoingCall;
    if (!record) {
        return;
    }
    // Copied from the current state so that fields such as showCallScreen and muted are kept.
    CallState next = callCubit_.state();
    next.ongoingCall = record->copyWith(status);
    callCubit_.emit(std::move(next));
}

// Waits for the ringing report, then accepts on the server. False means that the accept was
// skipped, which finishAccept looks into; a failed request arrives as an exception instead.
QCoro::Task<bool> VoipCubit::markCallAsAnswered(std::string uuid) {
    auto alive = lifetime_.token();
    QCoro::Task<void> reported = afterRingingReport(uuid);
    co_await reported;
    QCoro::Task<bool> accepting = callCubit_.acceptCall();
    const bool accepted = co_await accepting;
    if (alive.gone("markCallAsAnswered")) {
        throw platform::async::OwnerGone("the call engine was closed");
    }
    engineLine(accepted ? "markCallAsAnswered: backend accept succeeded for " + uuid
                        : "markCallAsAnswered: backend accept skipped for " + uuid +
                              " (call may already be final)");
    co_return accepted;
}

// Reads what the join needs from the record, waits for an earlier media release and joins the
// audio bridge. A missing text throws, which onAcceptCall treats like a failed join.
QCoro::Task<void> VoipCubit::onAnswerIncomingCall(Json data) {
    auto alive = lifetime_.token();
    CallMedia::AudioBridgeJoin join;
    join.uuid = requiredText(data, "uuid");
    logger_.debug("onAnswerIncomingCall triggered with data: " + join.uuid);
    join.clientName = requiredText(data, "clientName");
    join.pin = requiredText(data, "callPin");
    join.token = requiredText(data, "token");
    join.endpoint = requiredText(data, "endpoint");
    // The texts are read before this wait, so a bad record fails at once. The join itself starts
    // after the release, so that the two do not overlap.
    QCoro::Task<void> released = waitForMediaRelease();
    co_await released;
    if (alive.gone("onAnswerIncomingCall")) {
        throw platform::async::OwnerGone("the call engine was closed");
    }
    // A share of its own keeps the media object alive while the join is pending, even if the
    // engine lets go of it.
    std::shared_ptr<CallMedia> media = seams_.media;
    QCoro::Task<void> joining = media->setupAudioBridge(std::move(join));
    co_await joining;
}

// Shows nothing here and hands back the uuid; the visible alerts come from seams_.alerts in
// onIncomingCall.
QCoro::Task<std::string> VoipCubit::displayIncomingCall(Json, std::string uuid, std::optional<std::string>,
                                                        std::optional<std::string>,
                                                        std::optional<std::string>) {
    co_return uuid;
}

// True when the call has been answered already, judged by three sources that change at different
// moments: an accept that came before the call, the engine's phase, and the shared record.
bool VoipCubit::shouldSkipIncomingFsi(const std::string& uuid) const {
    if (pendingAcceptForUUID_ == uuid) {
        return true;
    }
    const auto& phase = state().callState;
    // The phase is tested first because liveCall is dereferenced right after, which needs a phase
    // that holds a call.
    const bool answering =
        (std::holds_alternative<phase::Connecting>(phase) || std::holds_alternative<phase::InCall>(phase)) &&
        liveCall(phase)->uuid == uuid;
    const std::optional<AppCallData>& shared = callCubit_.state().ongoingCall;
    return answering ||
           (shared && shared->uuid == uuid &&
            (shared->callStatus == CallStatus::connecting || shared->callStatus == CallStatus::connected));
}

// Names the call that an early accept or reject is meant for. The shared record goes before the
// phase's own record, and the result is empty when neither has a call.
std::optional<std::string> VoipCubit::deferralTarget() const {
    const std::optional<std::string> shared = uuidOf(callCubit_.state().ongoingCall);
    return shared ? shared : uuidOf(phaseRecord(state().callState));
}

// A narrower test than callWorkStops: it looks at the flags and the shared record but not at the
// phase.
bool VoipCubit::shouldAbortCallWork(const std::string& uuid) const {
    const std::optional<AppCallData>& shared = callCubit_.state().ongoingCall;
    return abortCallWork_ || callTeardownInFlight_ || !shared || shared->uuid != uuid;
}

// Tells why the accept of this call must not go on, as text for the log, or nothing if it may. To
// go on, no teardown or abort may be under way, the shared record must hold this uuid, and the
// phase must be Connecting or InCall for the same uuid. With uuid "u-1" and a shared record "u-2"
// the answer is "the shared record is u-2".
std::optional<std::string> VoipCubit::callWorkStops(const std::string& uuid) const {
    if (callTeardownInFlight_) {
        return "a teardown runs";
    }
    if (abortCallWork_) {
        return "call work is aborted";
    }
    const std::optional<AppCallData>& shared = callCubit_.state().ongoingCall;
    if (!shared || shared->uuid != uuid) {
        return "the shared record is " + orNull(uuidOf(shared));
    }
    const VoipCallState& phase = state().callState;
    const bool answering =
        std::holds_alternative<phase::Connecting>(phase) || std::holds_alternative<phase::InCall>(phase);
    // The uuid is compared only after the phase is known to hold a call; the order of the two
    // tests matters.
    if (!answering || liveCall(phase)->uuid != uuid) {
        return "the phase is " + phaseText(phase);
    }
    return std::nullopt;
}

void VoipCubit::acknowledge(const std::string& uuid) {
    // Its failures are swallowed by the facade.
    platform::async::spawn(repository_.acknowledgeCallPush(uuid, "started"),
                           "[VoipCubit] acknowledgeCallPush");
}

// A new call is recorded, published as Ringing and announced. A repeat of the live call is only
// acknowledged, and a different call during a live one is dropped without an acknowledgement.
// Answers given before the call arrived are applied at the end.
QCoro::Task<void> VoipCubit::onIncomingCall(event::IncomingCall e) {
    auto alive = lifetime_.token();
    const AppCallData call = e.eventData.copyWith(CallStatus::ringing);
    const std::string uuid = call.uuid;
    engineLine("_onIncomingCall " + uuid);
    const std::optional<AppCallData> live = liveCall(state().callState);
    // The same call can be announced twice. Publishing Ringing again would throw a call that is
    // already connecting back to its start.
    if (live && live->uuid == uuid) {
        engineLine("Duplicate incoming call ignored (native ring continues)");
        acknowledge(uuid);
        co_return;
    }
    if (live) {
        engineLine("Incoming call " + uuid + " ignored; live call " + live->uuid + " is already active");
        co_return;
    }
    acknowledge(uuid);
    // The shared record is set before the phase, so whoever reacts to Ringing finds it in place.
    updateOngoingCall(CallStatus::ringing, e.eventData.toJson());
    VoipState ringing = state();
    ringing.callState = phase::Ringing{call};
    publish(std::move(ringing));
    if (shouldSkipIncomingFsi(uuid)) {
        engineLine("Skipping incoming FSI for " + uuid + " (already accepted or connecting)");
    } else {
        QCoro::Task<std::string> displaying =
            displayIncomingCall(call.toJson(), uuid, call.caller_id, call.caller_id_type, call.caller_name);
        co_await displaying;
        // Stops before the alerts: seams_ belongs to the engine, which may have closed during the
        // wait.
        if (alive.gone("displayIncomingCall")) {
            co_return;
        }
    }
    engineLine("Emitted ringing");
    platform::async::spawn(
        seams_.alerts->showIncomingCallNotification(uuid, call.caller_name.value_or("Caller")),
        "[VoipCubit] showIncomingCallNotification");
    platform::async::spawn(seams_.alerts->showIncomingCallDesktopDialog(call),
                           "[VoipCubit] showIncomingCallDesktopDialog");
    // Must follow the publishing of Ringing: onAcceptCall would otherwise find no ringing call and
    // defer the answer again.
    applyDeferredAnswers(uuid);
}

// Turns an early answer into an event if it was for this call and discards it if it was for
// another: a pending accept for "u-1" is dropped when "u-2" rings, so it cannot answer the wrong
// call.
void VoipCubit::applyDeferredAnswers(const std::string& uuid) {
    if (pendingAcceptForUUID_ == uuid) {
        engineLine("Auto-accepting deferred call " + uuid);
        pendingAcceptForUUID_.reset();
        // Accept wins over reject. Clearing the reject here keeps the second half of this method
        // from adding a RejectCall for the same call.
        pendingRejectForUUID_.reset();
        add(event::AcceptCall{});
    } else if (pendingAcceptForUUID_) {
        engineLine("Discarding stale _pendingAcceptForUUID=" + *pendingAcceptForUUID_ +
                   " (incoming uuid=" + uuid + ")");
        pendingAcceptForUUID_.reset();
    }
    if (pendingRejectForUUID_ == uuid) {
        engineLine("Auto-rejecting deferred call " + uuid);
        pendingRejectForUUID_.reset();
        add(event::RejectCall{state().isLocal(), true});
    } else if (pendingRejectForUUID_) {
        engineLine("Discarding stale _pendingRejectForUUID=" + *pendingRejectForUUID_ +
                   " (incoming uuid=" + uuid + ")");
        pendingRejectForUUID_.reset();
    }
}

// Moves a ringing call to Connecting at once and leaves the server and the media to finishAccept.
// Without a ringing call the accept is kept for applyDeferredAnswers. Once finishAccept is over, a
// failure either ends the call or, if its ending had already begun, releases what the join may
// have left behind.
QCoro::Task<void> VoipCubit::onAcceptCall(event::AcceptCall) {
    engineLine("_onAcceptCall callState=" + phaseText(state().callState));
    if (abortCallWork_ || callTeardownInFlight_) {
        engineLine("_onAcceptCall: ignored; call teardown already in progress");
        co_return;
    }
    const auto* ringing = std::get_if<phase::Ringing>(&state().callState);
    if (ringing == nullptr) {
        std::optional<std::string> target = deferralTarget();
        // With no call known, an earlier target is kept, so a second accept does not wipe the
        // first: a pending "u-1" stays "u-1".
        if (!target) {
            target = pendingAcceptForUUID_;
        }
        pendingAcceptForUUID_ = target;
        engineLine("Accept deferred for " + orNull(target) +
                   ": state is not ringing yet (callState=" + std::string(phaseClassName(state().callState)) +
                   ", ongoingCall=" + orNull(uuidOf(callCubit_.state().ongoingCall)) + ")");
        co_return;
    }
    // A copy, made before publish below replaces the state that the ringing pointer looks into.
    const AppCallData call = ringing->callData.copyWith(CallStatus::connecting);
    const std::string uuid = call.uuid;
    pendingAcceptForUUID_.reset();
    pendingRejectForUUID_.reset();
    // Marks whose accept is running; the check after finishAccept uses it to see whether the mark
    // is still its own.
    acceptingCallUuid_ = uuid;
    VoipState connecting = state();
    connecting.callState = phase::Connecting{call};
    // The phase and the record are both moved before finishAccept starts, because callWorkStops
    // demands them after each of its waits.
    publish(std::move(connecting));
    updateOngoingCall(CallStatus::connecting, call.toJson());
    platform::async::spawn(seams_.alerts->dismissIncomingCallNotification(),
                           "[VoipCubit] dismissIncomingCallNotification");
    auto alive = lifetime_.token();
    // Kept for later because C++ does not allow co_await inside a catch block, and undoLateJoin
    // has to be awaited.
    std::exception_ptr failure;
    try {
        QCoro::Task<void> finishing = finishAccept(uuid, call);
        co_await finishing;
    } catch (...) {
        failure = std::current_exception();
    }
    // Also covers the OwnerGone thrown by the steps below finishAccept: with the engine closed,
    // the failure is dropped and no member is touched.
    if (alive.gone("_onAcceptCall")) {
        co_return;
    }
    // If another accept has taken the mark, its mark and the abort flag are left alone. Otherwise
    // the abort has done its work, and the call is judged below by the teardown flag, the record
    // and the phase.
    if (acceptingCallUuid_ == uuid) {
        acceptingCallUuid_.reset();
        abortCallWork_ = false;
    }
    const std::optional<std::string> stopped = callWorkStops(uuid);
    if (failure && !stopped) {
        // Ended like the end button rather than left connecting with nothing to control.
        logger_.error("Accept failed for " + uuid + "; ending the call: " + failureText(failure));
        seams_.alerts->showErrorNotice("callConnectFailed");
        // Here the second flag is true: the server may already count the call as accepted and has
        // to be told that it ended.
        add(event::CallEnded{false, true});
    } else if (failure) {
        engineLine("Accept failed for " + uuid + " after its ending began (" + *stopped +
                   "): " + failureText(failure));
        // The join can have got part of its media before it failed, after the ending had done its
        // own release.
        QCoro::Task<void> undoing = undoLateJoin(uuid);
        co_await undoing;
    }
}

QCoro::Task<void> VoipCubit::undoLateJoin(std::string uuid) {
    // The call's own ending may have released its media before the join got them.
    engineLine("Releasing the late join of " + uuid);
    QCoro::Task<void> releasing = releaseMedia(uuid);
    co_await releasing;
}

// Accepts on the server, asks for the status if that was skipped, joins the audio and adds
// CallConnected. The user or the server can end the call during each of these waits, so
// callWorkStops is asked again before the next step. Both references point into onAcceptCall,
// which awaits this task and so keeps them valid.
QCoro::Task<void> VoipCubit::finishAccept(const std::string& uuid, const AppCallData& call) {
    auto alive = lifetime_.token();
    QCoro::Task<bool> answering = markCallAsAnswered(uuid);
    const bool accepted = co_await answering;
    if (alive.gone("markCallAsAnswered")) {
        co_return;
    }
    if (const std::optional<std::string> stopped = callWorkStops(uuid)) {
        engineLine("Accept aborted after markCallAsAnswered for " + uuid +
                   " (accepted=" + (accepted ? "true" : "false") + "): " + *stopped);
        co_return;
    }
    // A skipped accept does not prove that the call is over, so the server is asked. A final
    // status stops here; with another status the join still goes ahead.
    if (!accepted) {
        QCoro::Task<core::models::GetCallStatus> asking = repository_.getCallStatus(uuid);
        const core::models::GetCallStatus answer = co_await asking;
        if (alive.gone("getCallStatus")) {
            co_return;
        }
        const std::string status = answer.callStatus.value_or("null");
        if (isFinalServerStatus(status)) {
            engineLine("Accept aborted: backend already final (" + status + ") for " + uuid);
            co_return;
        }
        // The request was one more wait in which the call could have ended.
        if (const std::optional<std::string> stopped = callWorkStops(uuid)) {
            engineLine("Accept aborted after getCallStatus for " + uuid + ": " + *stopped);
            co_return;
        }
    }
    QCoro::Task<void> joining = onAnswerIncomingCall(call.toJson());
    co_await joining;
    if (alive.gone("onAnswerIncomingCall")) {
        co_return;
    }
    // Unlike the earlier stops, this one has media to give back: the ending may have run its
    // release before the join was complete.
    if (const std::optional<std::string> stopped = callWorkStops(uuid)) {
        engineLine("Accept aborted after audio bridge for " + uuid + ": " + *stopped);
        QCoro::Task<void> undoing = undoLateJoin(uuid);
        co_await undoing;
        co_return;
    }
    // The phase is not changed here. onCallConnected does that, and checks once more that the call
    // is still connecting.
    add(event::CallConnected{});
    engineLine("Call accepted → connecting");
}

// Clears the screen first and tells the server afterwards: the phase goes to Idle at once, and
// rejectCleanup does the slow part in the background. Without a live call the reject is kept for
// applyDeferredAnswers.
QCoro::Task<void> VoipCubit::onRejectCall(event::RejectCall e) {
    engineLine("_onRejectCall callState=" + phaseText(state().callState));
    // The later answer counts: a reject cancels an accept that was still waiting for its call.
    pendingAcceptForUUID_.reset();
    const std::optional<AppCallData> live = liveCall(state().callState);
    if (!live) {
        const std::optional<std::string> target = deferralTarget();
        // Unlike the accept, this overwrites the earlier target, so with no call known the pending
        // reject becomes empty.
        pendingRejectForUUID_ = target;
        engineLine("Reject deferred for " + orNull(target) +
                   ": state is not ringing yet (callState=" + std::string(phaseClassName(state().callState)) +
                   ", ongoingCall=" + orNull(uuidOf(callCubit_.state().ongoingCall)) + ")");
        co_return;
    }
    const std::string uuid = live->uuid;
    pendingRejectForUUID_.reset();
    // Nothing more reaches the agent while the server is told.
    seams_.media->stopSending(uuid);
    // Hides the call screen but leaves the shared record in place.
    CallState hidden = callCubit_.state();
    hidden.showCallScreen = false;
    callCubit_.emit(std::move(hidden));
    VoipState idle = state();
    idle.callState = phase::Idle{};
    publish(std::move(idle));
    platform::async::spawn(seams_.alerts->dismissIncomingCallDesktopDialog(),
                           "[VoipCubit] dismissIncomingCallDesktopDialog");
    platform::async::spawn(seams_.alerts->dismissIncomingCallNotification(),
                           "[VoipCubit] dismissIncomingCallNotification");
    // Moves away from the call page only; a user on another page stays there.
    if (seams_.router->location() == std::optional<std::string>("/call")) {
        seams_.router->go("/chats");
    }
    (void)e.endOnBackend;  // always true where the event is made; the cleanup ends on the server
    // Takes the uuid by value, since the phase no longer holds the call.
    platform::async::spawn(rejectCleanup(uuid), "[VoipCubit] reject cleanup");
}

// Ends the call on the server, then drops its channel. A failure in one step is logged and does
// not stop the next, and the token is asked after each wait because the engine may have closed.
QCoro::Task<void> VoipCubit::rejectCleanup(std::string uuid) {
    auto alive = lifetime_.token();
    // Done before the first wait, so the remote control grant does not last until the server has
    // answered.
    seams_.consent->clearGrant();
    bool endFailed = false;
    try {
        QCoro::Task<std::string> ending = endIncomingCall(uuid, false, true);
        co_await ending;
    } catch (...) {
        if (alive.gone("reject cleanup")) {
            co_return;
        }
        // Remembered rather than acted on here, so that the channel is dropped before the
        // reconciliation is scheduled.
        endFailed = true;
        engineLine("reject cleanup: endIncomingCall failed: " + failureText(std::current_exception()));
    }
    if (alive.gone("reject cleanup")) {
        co_return;
    }
    try {
        QCoro::Task<void> releasing = disposeCallEvents(uuid);
        co_await releasing;
    } catch (...) {
        if (alive.gone("reject cleanup")) {
            co_return;
        }
        engineLine("reject cleanup: disposeCallEvents failed: " + failureText(std::current_exception()));
    }
    if (alive.gone("reject cleanup")) {
        co_return;
    }
    if (endFailed) {
        // The server may still have the call open: keep asking until it is final there.
        scheduleCallEndReconciliation(uuid);
    }
    engineLine("Call rejected → idle (desktop background cleanup done)");
}

// Takes the call from Connecting to InCall, subscribes to its channel and signals readiness twice.
// An event that arrives during a teardown or in another phase is ignored, so a late one cannot
// revive a call that was hung up.
QCoro::Task<void> VoipCubit::onCallConnected(event::CallConnected) {
    auto alive = lifetime_.token();
    engineLine("_onCallConnected callState=" + phaseText(state().callState));
    if (abortCallWork_ || callTeardownInFlight_) {
        engineLine("_onCallConnected: ignoring; call teardown in progress");
        co_return;
    }
    const auto* connecting = std::get_if<phase::Connecting>(&state().callState);
    if (connecting == nullptr) {
        co_return;
    }
    // Copied before publish replaces the state that the connecting pointer looks into.
    const AppCallData call = connecting->callData.copyWith(CallStatus::connected);
    const std::string uuid = call.uuid;
    VoipState inCall = state();
    inCall.callState = phase::InCall{call};
    publish(std::move(inCall));
    updateOngoingCall(CallStatus::connected, call.toJson());
    // The call is already up at this point, so a failed subscription is logged and does not end
    // it.
    try {
        QCoro::Task<void> subscribing = initializeCallEvents(uuid);
        co_await subscribing;
    } catch (...) {
        if (alive.gone("initializeCallEvents")) {
            co_return;
        }
        engineLine("initializeCallEvents on connect failed (ignored): " +
                   failureText(std::current_exception()));
    }
    if (alive.gone("initializeCallEvents")) {
        co_return;
    }
    // Comes after the subscription attempt, so the channel is in place, if that worked, before the
    // server hears that this client is ready.
    signalReadiness(uuid);
    // Signals once more after a delay. Qt drops the callback if timerContext_ is destroyed first,
    // and closed_ covers an engine that is closed but still exists.
    QTimer::singleShot(readinessRepeatDelay_, &timerContext_, [this, uuid] {
        if (closed_) {
            return;
        }
        const auto& phase = state().callState;
        // A call that ended, or gave way to another one during the delay, gets no second signal.
        const bool stillThisCall = (std::holds_alternative<phase::InCall>(phase) ||
                                    std::holds_alternative<phase::Connecting>(phase)) &&
                                   liveCall(phase)->uuid == uuid;
        if (stillThisCall) {
            signalReadiness(uuid);
        }
    });
    engineLine("Janus connected → inCall");
}

void VoipCubit::signalReadiness(const std::string& uuid) {
    // Its failures are swallowed by the facade.
    platform::async::spawn(repository_.signalClientReadyForRemoteControl(uuid),
                           "[VoipCubit] signalClientReadyForRemoteControl");
}

// Reports the ringing, then listens on the call's channel. updateBackendCallStatus swallows a
// failed report, so the subscription follows in that case too; a failure of the subscription
// itself goes to the caller.
QCoro::Task<void> VoipCubit::reportRingingCall(std::string uuid) {
    auto alive = lifetime_.token();
    QCoro::Task<void> reporting = updateBackendCallStatus(uuid, CallStatus::ringing);
    co_await reporting;
    if (alive.gone("updateBackendCallStatus")) {
        co_return;
    }
    logger_.debug("initializing call events for " + uuid);
    QCoro::Task<void> subscribing = initializeCallEvents(uuid);
    co_await subscribing;
}

}  // namespace tandrell::calls
