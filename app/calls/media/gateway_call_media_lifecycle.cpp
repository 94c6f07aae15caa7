// The audio connection's watcher, the rebuild of a call's gateway side, and the ordered disposal.
#include "calls/call_cubit.h"
#include "calls/engine_line.h"
#include "calls/media/bounded_step.h"
#include "calls/media/gateway_call_media.h"
#include "calls/voip_cubit.h"
#include "core/logging/logger_repository.h"
#include "platform/async/spawn.h"
#include "platform/async/time_limit.h"

#include <QCoroTimer>

namespace tandrell::calls {

using namespace platform::rtc;

namespace {

// The weak pointer is tested when the step runs, so a step that starts after the handle was
// deleted does nothing.
QCoro::Task<void> hangupStep(QPointer<MediaHandle> handle) {
    if (handle) {
        handle->hangup();
    }
    co_return;
}

QCoro::Task<void> disposeStep(QPointer<MediaHandle> handle) {
    if (handle) {
        handle->dispose();
    }
    co_return;
}

}  // namespace

// The watcher uses the media handle as its context object, so it ends when that handle is disposed
// or deleted. A rebuilt handle has a new connection and needs this called again.
void GatewayCallMedia::attachAudioBridgePeerConnectionWatcher() {
    PeerConnection* pc = audio_ ? audio_->peerConnection() : nullptr;
    if (!pc) {
        log("audiobridge: pc null, cannot attach connection-state watcher");
        return;
    }
    connect(pc, &PeerConnection::connectionStateChanged, audio_.get(),
            [this](PeerConnectionState state) { onAudioConnectionState(state); });
}

void GatewayCallMedia::onAudioConnectionState(PeerConnectionState state) {
    log("audiobridge pc connection state -> " + toString(state).toStdString());
    if (state != PeerConnectionState::Failed) {
        return;
    }
    // Queued, because the rebuild disposes the very connection whose signal is being delivered
    // here.
    QMetaObject::invokeMethod(
        this, [this] { handleAudioFailure(); }, Qt::QueuedConnection);
}

void GatewayCallMedia::onAudioSideLost(const std::string& why) {
    if (!audio_) {
        return;
    }
    log("audiobridge gateway side lost (" + why + "), treating the connection as failed");
    QMetaObject::invokeMethod(
        this, [this] { handleAudioFailure(); }, Qt::QueuedConnection);
}

// Starts at most one watcher rebuild at a time, and none without an ongoing call or while the
// engine is tearing the call down.
void GatewayCallMedia::handleAudioFailure() {
    if (audioReconnectInFlight_) {
        log("audiobridge reconnect already in-flight; ignoring failed event");
        return;
    }
    const std::optional<AppCallData> ongoing = ongoingCall();
    if (!ongoing) {
        log("audiobridge connection failed but no ongoing call; not reconnecting");
        return;
    }
    if (engine_ && engine_->callTeardownRunning()) {
        log("audiobridge connection failed during teardown; not reconnecting");
        return;
    }
    // Set before the spawn, so further failures reported during the rebuild are dropped.
    // reconnectFromWatcher clears it after success and failure alike; left set, it would block
    // each later automatic reconnect.
    audioReconnectInFlight_ = true;
    logger_.info("audiobridge connection FAILED, reconnecting from scratch (call=" + ongoing->uuid + ")");
    platform::async::spawn(reconnectFromWatcher(), "[VoipCubit] audiobridge reconnect");
}

QCoro::Task<void> GatewayCallMedia::reconnectFromWatcher() {
    auto alive = lifetime_.token();
    try {
        QCoro::Task<void> rebuilding = reconnectCallFromScratch();
        co_await rebuilding;
    } catch (const std::exception& error) {
        // The token is checked before the logger is used, since this object may have been
        // destroyed while the rebuild was suspended.
        if (alive.gone("audiobridge reconnect")) {
            co_return;
        }
        logger_.error("audiobridge auto-reconnect failed: " + std::string(error.what()), error,
                      "audiobridge-reconnect");
    }
    if (alive.gone("audiobridge reconnect")) {
        co_return;
    }
    audioReconnectInFlight_ = false;
}

// Merges overlapping requests into one run. If two callers arrive during the first pass, both set
// reconnectAgain_ and wait, and the run makes one more pass for the two of them: two passes for
// three requests. The first caller gets the failure of the last pass, if it failed; the waiters
// return normally either way.
QCoro::Task<void> GatewayCallMedia::reconnectCallFromScratch() {
    auto alive = lifetime_.token();
    if (reconnectRunning_) {
        reconnectAgain_ = true;
        // Copied out of the member, which the run resets before it wakes the waiters.
        const platform::async::Completion<> done = *reconnectDone_;
        try {
            QCoro::Task<void> waiting = done.wait();
            co_await waiting;
        } catch (...) {
            // The run's own caller hears of its failure.
        }
        co_return;
    }
    reconnectRunning_ = true;
    platform::async::Completion<> done;
    reconnectDone_ = done;
    std::exception_ptr failure;
    do {
        reconnectAgain_ = false;
        // A later pass replaces the outcome of an earlier one, so a failure followed by a
        // successful pass is not reported.
        failure = nullptr;
        try {
            QCoro::Task<void> once = reconnectOnce();
            co_await once;
        } catch (...) {
            failure = std::current_exception();
        }
        // With the object gone, only the local completion may be touched; it is still fulfilled so
        // that no waiter hangs.
        if (alive.gone("reconnectCallFromScratch")) {
            done.succeed();
            co_return;
        }
    } while (reconnectAgain_);
    // The state is cleared before the waiters wake, so one that asks for a reconnect at once
    // starts a new run instead of joining a finished one.
    reconnectRunning_ = false;
    reconnectDone_.reset();
    done.succeed();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// One pass, done only while the call is connecting or in progress. A missing engine counts as idle
// and skips the pass.
QCoro::Task<void> GatewayCallMedia::reconnectOnce() {
    auto alive = lifetime_.token();
    const std::optional<AppCallData> ongoing = ongoingCall();
    if (!ongoing) {
        co_return;
    }
    if (engine_ && engine_->callTeardownRunning()) {
        logger_.info("reconnectCallFromScratch skipped: call teardown in progress");
        co_return;
    }
    const VoipCallState phase = engine_ ? engine_->state().callState : VoipCallState{phase::Idle{}};
    if (!std::holds_alternative<phase::Connecting>(phase) && !std::holds_alternative<phase::InCall>(phase)) {
        logger_.info("reconnectCallFromScratch skipped: call not accepted yet (callState=" +
                     std::string(phaseClassName(phase)) + ")");
        co_return;
    }
    logger_.info("trying reconnect for ongoing call id " + ongoing->uuid);
    // Read before the rebuild, which disposes the share.
    const bool sharing = ongoing->isScreenSharing;
    if (sharing) {
        // The share comes back on the rebuilt side, and remote control with it.
        screen_->beginRestart();
    }
    // The exception is kept and rethrown later, because the restart must be abandoned first and
    // co_await is not allowed inside a catch block.
    std::exception_ptr failure;
    try {
        QCoro::Task<void> rebuilding = rebuild(sharing);
        co_await rebuilding;
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.gone("reconnect")) {
        co_return;
    }
    // The restart can still be open after a rebuild that threw, and also after one that returned
    // normally because the audio room did not connect in time.
    if (screen_->restarting()) {
        QCoro::Task<void> abandoning = screen_->abandonRestart();
        co_await abandoning;
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// Tears down audio, then the share, then the gateway session, and joins again after a pause. Each
// await may outlive this object, hence the token check before members are touched again.
QCoro::Task<void> GatewayCallMedia::rebuild(bool sharing) {
    auto alive = lifetime_.token();
    QCoro::Task<void> releasing = releaseAudioBridge();
    co_await releasing;
    if (alive.gone("reconnect release")) {
        co_return;
    }
    QCoro::Task<void> unsharing = screen_->disposeScreenShare();
    co_await unsharing;
    if (alive.gone("reconnect screen share")) {
        co_return;
    }
    // releaseAudioBridge has already ended with this call. The repeat drops a session or client
    // set since then, and does nothing when both are null.
    disposeJanus();
    QCoro::Task<> pause = QCoro::sleepFor(options_.reconnectDelay);
    co_await pause;
    if (alive.gone("reconnect pause")) {
        co_return;
    }
    logger_.info("Reconnecting to audio bridge");
    // Looked up afresh, since the call data may have changed during the awaits above.
    const std::optional<AppCallData> now = ongoingCall();
    AudioBridgeJoin join;
    if (now) {
        join = {now->uuid, now->callPin.value_or(""), now->clientName.value_or(""),
                now->endpoint.value_or(""), now->token.value_or("")};
    }
    QCoro::Task<void> setting = setupAudioBridge(std::move(join));
    co_await setting;
    if (alive.gone("reconnect setup")) {
        co_return;
    }
    if (!sharing) {
        co_return;
    }
    // The share needs the rebuilt audio room connected, which its answer completes after the join.
    QCoro::Task<void> connecting = platform::async::withTimeLimit(
        audioBridgeConnected(), options_.shareRestartWait, "audio room connected");
    // A wait that fails or runs out of time costs only the share. The error ends here, so the
    // rebuilt audio still counts as a successful reconnect.
    try {
        co_await connecting;
    } catch (const std::exception& error) {
        if (alive.gone("reconnect share wait")) {
            co_return;
        }
        log("reconnect: screen share not restarted: " + std::string(error.what()));
        co_return;
    }
    if (alive.gone("reconnect share wait")) {
        co_return;
    }
    QCoro::Task<void> sharingAgain = screen_->toggleScreenSharing(true);
    co_await sharingAgain;
}

// Returns at once if the room is connected, throws if no room exists or is being set up, and
// otherwise waits for the shared completion.
QCoro::Task<void> GatewayCallMedia::audioBridgeConnected() {
    if (callCubit_.state().audioBridgeConnected) {
        co_return;
    }
    if (!audio_ && !audioSetup_) {
        throw std::runtime_error("no audio room to wait for");
    }
    // The first waiter creates the completion and later ones share it.
    if (!audioConnected_) {
        audioConnected_.emplace();
    }
    // A copy: the wait keeps the outcome, never the media.
    const platform::async::Completion<> connected = *audioConnected_;
    QCoro::Task<void> waiting = connected.wait();
    co_await waiting;
}

QCoro::Task<void> GatewayCallMedia::disposeAudioBridge(std::string uuid) {
    // Guards against a late disposal for one call releasing the media of another. An empty callId_
    // lets any uuid through.
    if (!callId_.empty() && uuid != callId_) {
        log("disposeAudioBridge: media belong to " + callId_ + ", not " + uuid + "; nothing released");
        co_return;
    }
    QCoro::Task<void> releasing = releaseAudioBridge();
    co_await releasing;
}

// Hangs up and disposes the handle in two steps, each given audioDisposalStepLimit, then clears
// the handle, the join state and the session whatever the steps did. Only the loss of this object
// ends it early.
QCoro::Task<void> GatewayCallMedia::releaseAudioBridge() {
    auto alive = lifetime_.token();
    // Ended first, so that anyone waiting for the room fails now rather than sitting out a time
    // limit.
    endAudioBridgeConnectedWait(
        std::make_exception_ptr(std::runtime_error("the call's media were released")));
    // Captures the logger and not this object, so a line written by a step does not go through a
    // destroyed instance.
    const std::function<void(const std::string&)> debugLine = [&logger = logger_](const std::string& line) {
        logger.debug(line);
    };
    if (audio_) {
        try {
            // Both steps hold the handle weakly, so neither keeps it alive nor uses it after
            // deletion.
            const QPointer<MediaHandle> handle = audio_.get();
            const std::function<QCoro::Task<void>()> hangup = [handle] {
                return hangupStep(handle);
            };
            QCoro::Task<void> hangingUp =
                boundedGatewayStep(hangup, options_.audioDisposalStepLimit, "disposeAudioBridge", debugLine);
            co_await hangingUp;
            if (alive.gone("disposeAudioBridge hangup")) {
                co_return;
            }
            const std::function<QCoro::Task<void>()> dispose = [handle] {
                return disposeStep(handle);
            };
            QCoro::Task<void> disposing =
                boundedGatewayStep(dispose, options_.audioDisposalStepLimit, "disposeAudioBridge", debugLine);
            co_await disposing;
            if (alive.gone("disposeAudioBridge dispose")) {
                co_return;
            }
            setAudioBridgeConnected(false);
        } catch (const std::exception& error) {
            if (alive.gone("disposeAudioBridge")) {
                co_return;
            }
            logger_.debug("disposeAudioBridge " + std::string(error.what()));
        }
    }
    // Taken out of audio_ before disposal, so code that runs in response already sees no handle.
    // The second dispose covers a step that failed before reaching it, and deletion waits for the
    // event loop.
    if (MediaHandle* released = audio_.release()) {
        released->dispose();
        released->deleteLater();
        Q_EMIT audioBridgeHandleChanged();
    }
    // Back to the state before a join: waiting remote descriptions are dropped, and the empty
    // callId_ no longer ties disposal to the old call.
    audioJoined_ = false;
    audioJsepChain_.reset();
    callId_.clear();
    disposeJanus();
}

QCoro::Task<void> GatewayCallMedia::disposeScreenShare(std::string uuid) {
    const std::string& sharing = screen_->shareCallId();
    // The same ownership check as for audio, against the share's own call id.
    if (!sharing.empty() && sharing != uuid) {
        log("disposeScreenShare: the share belongs to " + sharing + ", not " + uuid + "; nothing released");
        co_return;
    }
    QCoro::Task<void> disposing = screen_->disposeScreenShare();
    co_await disposing;
}

void GatewayCallMedia::disposeJanus() {
    if (session_) {
        platform::gateway::GatewaySession* session = session_;
        // Disconnected before dispose, so signals sent while the session closes do not reach this
        // object.
        disconnect(session, nullptr, this, nullptr);
        try {
            session->dispose();
        } catch (const std::exception& error) {
            logger_.debug("disposeJanus " + std::string(error.what()));
        }
    }
    session_ = nullptr;
    // client_ is already null when close() runs, so a nested disposeJanus finds nothing left to
    // close.
    if (platform::gateway::GatewayClient* client = client_.release()) {
        disconnect(client, nullptr, this, nullptr);
        client->close();
        // Not now: this may run inside one of the client's own deliveries.
        client->deleteLater();
    }
}

}  // namespace tandrell::calls
