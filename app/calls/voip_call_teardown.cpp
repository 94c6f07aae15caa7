// The call engine's ending: the ordered teardown, the server end and the call-end reconciler.
#include "calls/call_finished_query.h"
#include "calls/engine_line.h"
#include "calls/voip_cubit.h"

#include "core/api/auth_repository.h"
#include "core/device/device_info_service.h"
#include "core/logging/logger_repository.h"
#include "platform/async/spawn.h"

namespace tandrell::calls {
namespace {

// The record of the phase now when it names another call than `uuid`.
std::optional<AppCallData> newerCall(const VoipCallState& phase, const std::string& uuid) {
    // An idle phase and ended(null) have no record, so they count as no newer call. For uuid u1,
    // ringing(u2) returns the record of u2, while ended(u1) returns nothing.
    std::optional<AppCallData> record = phaseRecord(phase);
    if (record && record->uuid != uuid) {
        return record;
    }
    return std::nullopt;
}

}  // namespace

// Runs the whole ending of the live call: stop sending, endingSteps, reset to idle, dispose the
// call's events, then start the reconciler. An error from endingSteps is held back until the end
// so that it can't leave the engine stuck in a half-ended phase.
QCoro::Task<void> VoipCubit::onCallEnded(event::CallEnded e) {
    engineLine("_onCallEnded callState=" + phaseText(state().callState));
    // Cleared before the duplicate check, so an end event that is ignored below still drops a
    // pending accept.
    pendingAcceptForUUID_.reset();
    // The handler is suspended several times below, and another end event can arrive during those
    // waits. The flag lets the first one finish alone.
    if (callTeardownInFlight_) {
        engineLine("_onCallEnded: teardown already in flight, ignoring duplicate");
        co_return;
    }
    callTeardownInFlight_ = true;
    // Only ringing, connecting and in-call phases count here. An idle or already ended phase gives
    // nothing, and the flag must be lowered again or later calls could never be ended.
    const std::optional<AppCallData> live = liveCall(state().callState);
    if (!live) {
        engineLine("Call ended ignored: no active call");
        callTeardownInFlight_ = false;
        co_return;
    }
    abortCallWork_ = true;
    seams_.consent->clearGrant();
    // Copied because the phase this record comes from is replaced during the teardown.
    const AppCallData call = *live;
    const std::string uuid = call.uuid;
    // Like the grant, the microphone and the screen stop before any wait; their release keeps its place.
    seams_.media->stopSending(uuid);
    // The engine may be closed while this coroutine is suspended, so the token is checked after
    // the waits before members are touched again.
    auto alive = lifetime_.token();
    std::exception_ptr uncaught;
    try {
        QCoro::Task<void> steps = endingSteps(call, e);
        co_await steps;
    } catch (...) {
        uncaught = std::current_exception();
    }
    if (alive.gone("_onCallEnded")) {
        co_return;
    }
    // Done before the event disposal wait, so the shared record and the phase are already reset
    // while that wait runs.
    resetAfterEnding(uuid);
    try {
        QCoro::Task<void> releasing = disposeCallEvents(uuid);
        co_await releasing;
    } catch (...) {
        if (alive.gone("disposeCallEvents")) {
            co_return;
        }
        engineLine("disposeCallEvents failed: " + failureText(std::current_exception()));
    }
    if (alive.gone("disposeCallEvents")) {
        co_return;
    }
    // Lowered only after the last wait; from here to the end nothing suspends, so another end
    // event can't slip in between.
    callTeardownInFlight_ = false;
    if (acceptingCallUuid_ != uuid) {
        abortCallWork_ = false;  // else the running accept clears it when it stops
    }
    // Started even when endingSteps failed, since the server may still hold the call as running.
    scheduleCallEndReconciliation(uuid);
    engineLine("Call ended → idle");
    if (uncaught) {
        // Rethrown last, once the flags are lowered and the reconciler is scheduled, so the
        // failure reaches the spawned handler without skipping any cleanup.
        std::rethrow_exception(uncaught);
    }
}

QCoro::Task<void> VoipCubit::endingSteps(AppCallData call, event::CallEnded e) {
    auto alive = lifetime_.token();
    const std::string uuid = call.uuid;
    engineLine("endIncomingCall from _onCallEnded: " + uuid);
    try {
        // The server is told in the background so a slow network doesn't delay the local ending.
        // Media are left out because this method releases them itself as its last step.
        QCoro::Task<std::string> ending = endIncomingCall(uuid, e.skipSharedTeardown, e.endOnBackend,
                                                          {.awaitBackend = false, .tearDownMedia = false});
        co_await ending;
    } catch (...) {
        // A closed engine ends the steps quietly; any other failure is logged and the teardown
        // goes on, as the phase and the media still need handling.
        if (alive.gone("endIncomingCall")) {
            co_return;
        }
        core::LogErrorDetails details;
        details.error = failureText(std::current_exception());
        details.tag = "_onCallEnded";
        logger_.error("endIncomingCall failed during _onCallEnded (continuing teardown): " + *details.error,
                      details);
    }
    if (alive.gone("endIncomingCall")) {
        co_return;
    }
    // The reroute is sent only while no other call has taken the phase, so it can't move the user
    // away from a newer call.
    if (!newerCall(state().callState, uuid)) {
        QCoro::Task<void> rerouting = relayReroute();
        co_await rerouting;
        if (alive.gone("reroute")) {
            co_return;
        }
    }
    // Looked at again after the relay's wait: a call may have rung meanwhile.
    const std::optional<AppCallData> newer = newerCall(state().callState, uuid);
    if (newer) {
        engineLine("_onCallEnded: skipping ended(" + uuid + ") emit; cubit has advanced to " + newer->uuid +
                   ".");
        engineLine("_onCallEnded: releasing only the media of " + uuid + "; newer call " + newer->uuid +
                   " is active.");
    } else {
        // The ended phase keeps the record, so phaseRecord still names this call and
        // resetAfterEnding can tell it from a newer one.
        VoipState ended = state();
        ended.callState = phase::Ended{call};
        publish(std::move(ended));
        platform::async::spawn(seams_.alerts->dismissIncomingCallNotification(),
                               "[VoipCubit] dismissIncomingCallNotification");
        engineLine("Call ended: updating VoIP cubit and notifying backend");
    }
    // Runs in both cases and by uuid: when u2 has replaced u1, the media of u1 still have to go.
    QCoro::Task<void> releasing = releaseMedia(uuid);
    co_await releasing;
}

// Checks the shared record and the engine's phase separately, because a newer call may have
// reached one and not the other. Each is reset only if it is empty or still names the ended call.
void VoipCubit::resetAfterEnding(const std::string& uuid) {
    const std::optional<AppCallData>& shared = callCubit_.state().ongoingCall;
    if (!shared || shared->uuid == uuid) {
        // Starts from a copy of the current state, so fields not set here keep their values.
        CallState next = callCubit_.state();
        next.ongoingCall.reset();
        next.muted = false;
        next.isSpeakerOn = false;
        next.showCallScreen = false;
        callCubit_.emit(std::move(next));
    } else {
        engineLine("_onCallEnded finally: skipping callCubit.ongoingCall reset; a newer call (" +
                   shared->uuid + ") has taken over from " + uuid + ".");
    }
    // After a normal ending this is ended(uuid), which becomes idle. If u2 rang while u1 was
    // ending, the record names u2 and its phase stays.
    const std::optional<AppCallData> record = phaseRecord(state().callState);
    if (!record || record->uuid == uuid) {
        VoipState idle = state();
        idle.callState = phase::Idle{};
        publish(std::move(idle));
    } else {
        engineLine("_onCallEnded finally: skipping VoipCallState.idle reset; cubit moved on to " +
                   record->uuid + " from " + uuid + ".");
    }
}

// Asks the relay to show the chat list. The relay's boolean answer is ignored and a failure is
// only logged, so the ending continues either way; without a relay nothing is sent.
QCoro::Task<void> VoipCubit::relayReroute() {
    if (!relayCallAction_) {
        co_return;
    }
    auto alive = lifetime_.token();
    try {
        // A local copy keeps the callable alive in this coroutine's frame for as long as the
        // relay's task is suspended.
        std::function<QCoro::Task<bool>(std::string, Json)> relay = relayCallAction_;
        QCoro::Task<bool> sending = relay("reroute", Json{{"route", "/chats"}});
        co_await sending;
    } catch (...) {
        if (alive.gone("reroute")) {
            co_return;
        }
        engineLine("reroute send failed: " + failureText(std::current_exception()));
    }
}

// Ends a call in a fixed order: server, media, shared record. A server failure is stored and
// rethrown only after the local parts are done; a closed engine throws OwnerGone instead of
// returning the uuid.
QCoro::Task<std::string> VoipCubit::endIncomingCall(std::string uuid, bool skipSharedTeardown,
                                                    bool endOnBackend, EndOptions options) {
    auto alive = lifetime_.token();
    std::exception_ptr backendFailure;
    if (endOnBackend && options.awaitBackend) {
        try {
            QCoro::Task<void> ending = endCallOnBackend(uuid);
            co_await ending;
        } catch (...) {
            backendFailure = std::current_exception();
        }
        if (alive.gone("endCallOnBackend")) {
            throw platform::async::OwnerGone("the call engine was closed");
        }
    } else if (endOnBackend) {
        // Nothing waits for this request, so its failure can't reach the caller and is logged by
        // the background method.
        platform::async::spawn(endCallOnBackendInBackground(uuid),
                               "[VoipCubit] endCallOnBackend (background)");
    }
    // The call's own media go whatever the server said and whoever holds the shared record now.
    if (options.tearDownMedia) {
        QCoro::Task<void> releasing = releaseMedia(uuid);
        co_await releasing;
        if (alive.gone("endIncomingCall")) {
            throw platform::async::OwnerGone("the call engine was closed");
        }
    }
    if (!skipSharedTeardown) {
        const std::optional<AppCallData>& shared = callCubit_.state().ongoingCall;
        // A shared record for another uuid belongs to another call and must not be marked as
        // ended. With no shared record the update is still called.
        if (shared && shared->uuid != uuid) {
            engineLine("endIncomingCall: skipping shared teardown for stale uuid=" + uuid +
                       "; current=" + shared->uuid);
        } else {
            updateOngoingCall(CallStatus::ended);
        }
    }
    if (backendFailure) {
        std::rethrow_exception(backendFailure);
    }
    co_return uuid;
}

// Lets failures pass to the caller, which decides whether to log, retry or rethrow them.
QCoro::Task<void> VoipCubit::endCallOnBackend(std::string uuid) {
    auto alive = lifetime_.token();
    QCoro::Task<QString> identifying = core::DeviceInfoService::getDeviceId();
    const QString deviceId = co_await identifying;
    if (alive.gone("getDeviceId")) {
        throw platform::async::OwnerGone("the call engine was closed");
    }
    // The end request waits for the call's ringing report, so the server doesn't receive a ringing
    // status after the end.
    QCoro::Task<void> reported = afterRingingReport(uuid);
    co_await reported;
    QCoro::Task<Json> ending = repository_.endCall(uuid, deviceId.toStdString());
    co_await ending;
}

// Wraps endCallOnBackend for spawning and keeps its errors in the log. After onCallEnded, the
// reconciler asks the server again and repeats the request if the status isn't final.
QCoro::Task<void> VoipCubit::endCallOnBackendInBackground(std::string uuid) {
    auto alive = lifetime_.token();
    try {
        QCoro::Task<void> ending = endCallOnBackend(uuid);
        co_await ending;
    } catch (...) {
        if (alive.gone("endCallOnBackend")) {
            co_return;
        }
        engineLine("endCallOnBackend (background) failed: " + failureText(std::current_exception()) +
                   "; reconciler will retry");
    }
}

// Releases audio first, then the screen share; a failure in one is logged and doesn't stop the
// other. Releases may overlap, so they are counted and share one completion.
QCoro::Task<void> VoipCubit::releaseMedia(std::string uuid) {
    auto alive = lifetime_.token();
    // Only the first of several overlapping releases makes a new completion. With two, the count
    // goes 0, 1, 2, 1, 0 and the completion succeeds at the final 0.
    if (mediaReleasesRunning_++ == 0) {
        mediaReleased_.emplace();
    }
    // Holding the shared pointer keeps the media object alive through both waits.
    std::shared_ptr<CallMedia> media = seams_.media;
    try {
        QCoro::Task<void> audio = media->disposeAudioBridge(uuid);
        co_await audio;
    } catch (...) {
        if (alive.gone("disposeAudioBridge")) {
            co_return;
        }
        engineLine("disposeAudioBridge failed: " + failureText(std::current_exception()));
    }
    if (alive.gone("disposeAudioBridge")) {
        co_return;
    }
    try {
        QCoro::Task<void> screen = media->disposeScreenShare(uuid);
        co_await screen;
    } catch (...) {
        if (alive.gone("disposeScreenShare")) {
            co_return;
        }
        engineLine("disposeScreenShare failed: " + failureText(std::current_exception()));
    }
    if (alive.gone("disposeScreenShare")) {
        co_return;
    }
    if (--mediaReleasesRunning_ == 0) {
        mediaReleased_->succeed();
    }
}

QCoro::Task<void> VoipCubit::waitForMediaRelease() {
    auto alive = lifetime_.token();
    // Checked again after each wake-up, because another release may have started between the
    // completion and this coroutine's resumption.
    while (mediaReleasesRunning_ > 0) {
        // Waits on a local copy, since a later release may put a new completion in the member
        // meanwhile.
        const platform::async::Completion<> released = *mediaReleased_;
        QCoro::Task<void> waiting = released.wait();
        co_await waiting;
        if (alive.gone("media release")) {
            throw platform::async::OwnerGone("the call engine was closed");
        }
    }
}

// Starts a poller that checks whether the server also regards the call as ended. At most one runs
// per uuid, and none starts for an empty uuid or a signed-out user.
void VoipCubit::scheduleCallEndReconciliation(const std::string& uuid) {
    if (uuid.empty()) {
        return;
    }
    if (!signedIn()) {
        engineLine("reconcile: skip " + uuid + " (not logged in)");
        return;
    }
    if (callEndReconcilers_.count(uuid) > 0) {
        engineLine("reconcile: already scheduled for " + uuid);
        return;
    }
    engineLine("reconcile: scheduling backend reconciliation for " + uuid);
    callEndReconcileAttempts_[uuid] = 0;
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(reconcilePeriod_);
    // The timer is also the connection's context object, so the connection ends when the timer is
    // destroyed.
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [this, uuid] {
        platform::async::spawn(reconcileCallEndTick(uuid), "[VoipCubit] reconcile tick");
    });
    timer->start();
    // Must be stored before the first tick is spawned, because a tick returns at once when it
    // finds no entry for its uuid.
    callEndReconcilers_[uuid] = std::move(timer);
    // QTimer first fires after a full period, so the first check is started by hand.
    platform::async::spawn(reconcileCallEndTick(uuid), "[VoipCubit] reconcile tick");
}

QCoro::Task<void> VoipCubit::reconcileCallEndTick(std::string uuid) {
    // A missing entry means the poller was disposed of, so a late tick does nothing.
    if (callEndReconcilers_.count(uuid) == 0) {
        co_return;
    }
    auto alive = lifetime_.token();
    // Counted before the request, so failed status queries use up attempts too and an unreachable
    // server can't keep the poller running forever.
    const int attempt = ++callEndReconcileAttempts_[uuid];
    std::optional<std::string> status;
    try {
        QCoro::Task<core::models::GetCallStatus> asking = repository_.getCallStatus(uuid);
        const core::models::GetCallStatus answer = co_await asking;
        // An answer without a status becomes the text "null" and is judged like any other; an
        // empty optional is left to mean that the query itself failed.
        status = answer.callStatus.value_or("null");
    } catch (...) {
        if (alive.gone("reconcile getCallStatus")) {
            co_return;
        }
        engineLine("reconcile: getCallStatus failed for " + uuid +
                   " (will retry): " + failureText(std::current_exception()));
    }
    if (alive.gone("reconcile getCallStatus")) {
        co_return;
    }
    if (status) {
        callEndLastStatus_[uuid] = *status;
    }
    if (status && isFinalServerStatus(*status)) {
        engineLine("reconcile: " + uuid + " already final on backend (" + *status + "); disposing poller");
        // Disposal also erases the attempt count, so the budget check below finds nothing and logs
        // no warning for a call that is final.
        disposeCallEndReconciler(uuid);
    } else if (status) {
        engineLine("reconcile: " + uuid + " stuck non-final on backend (" + *status + ") on attempt " +
                   std::to_string(attempt) + " — forcing /endCall");
        try {
            // The status is not read again here; the next tick finds out whether this request took
            // effect.
            QCoro::Task<void> ending = endCallOnBackend(uuid);
            co_await ending;
            engineLine("reconcile: /endCall issued for " + uuid);
        } catch (...) {
            if (alive.gone("reconcile endCall")) {
                co_return;
            }
            engineLine("reconcile: /endCall failed for " + uuid +
                       " (will retry): " + failureText(std::current_exception()));
        }
        if (alive.gone("reconcile endCall")) {
            co_return;
        }
    }
    // Looked up afresh because the poller may have been disposed of, or another tick may have
    // raised the count, during the waits.
    const auto count = callEndReconcileAttempts_.find(uuid);
    if (count != callEndReconcileAttempts_.end() && count->second >= kCallEndReconcileTicks) {
        engineLine("reconcile: attempt budget exhausted for " + uuid + "; disposing poller");
        const auto last = callEndLastStatus_.find(uuid);
        logger_.warning("Call " + uuid + " is still not final on the server after " +
                        std::to_string(kCallEndReconcileTicks) + " reconcile attempts (last status: " +
                        (last != callEndLastStatus_.end() ? last->second : std::string("unknown")) + ")");
        disposeCallEndReconciler(uuid);
    }
}

// The uuid is taken by value because cancelAllCallEndReconcilers passes the key of the map entry
// erased here; a reference would dangle after the erase.
void VoipCubit::disposeCallEndReconciler(std::string uuid) {
    const auto found = callEndReconcilers_.find(uuid);
    if (found != callEndReconcilers_.end()) {
        found->second->stop();
        // Not destroyed here: the timer may be the one whose signal is being delivered.
        found->second.release()->deleteLater();
        callEndReconcilers_.erase(found);
    }
    callEndReconcileAttempts_.erase(uuid);
    callEndLastStatus_.erase(uuid);
}

void VoipCubit::cancelAllCallEndReconcilers() {
    // Disposal erases the entry, so the loop takes the first one anew each time instead of holding
    // an iterator.
    while (!callEndReconcilers_.empty()) {
        disposeCallEndReconciler(callEndReconcilers_.begin()->first);
    }
    callEndReconcileAttempts_.clear();
    callEndLastStatus_.clear();
}

// Timers stop first so no further ticks start. The closed flag then makes add() drop new events,
// and ending the lifetime makes suspended coroutines stop at their next token check.
void VoipCubit::close() {
    cancelAllCallEndReconcilers();
    seams_.consent->close();
    closed_ = true;
    lifetime_.end();
}

}  // namespace tandrell::calls
