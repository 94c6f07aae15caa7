/*
 * Drives one call's audio room over the gateway: client, session, plugin handle, join, then the
 * offer sent once the room reports the join. Room events and remote tracks are copied into the
 * engine's state, while the connected, speaker and mute flags go to the call cubit. Remote
 * descriptions pass through a chain, and applying one marks the room connected. Coroutines that
 * wait take a lifetime token first, because this object may be destroyed while they are suspended.
 */
#include "calls/media/gateway_call_media.h"

#include "calls/call_cubit.h"
#include "calls/engine_line.h"
#include "calls/media/remote_jsep.h"
#include "calls/voip_cubit.h"
#include "core/logging/logger_repository.h"
#include "platform/async/spawn.h"
#include "platform/gateway/plugin_handle.h"
#include "platform/rtc/media_devices.h"
#include "platform/rtc/media_stream.h"
#include "platform/rtc/remote_track.h"
#include "platform/rtc/video_renderer.h"

namespace tandrell::calls {

using platform::gateway::Jsep;
using platform::gateway::PluginEvent;
using platform::gateway::PluginHandle;
namespace audiobridge = platform::gateway::audiobridge;
using namespace platform::rtc;

namespace {

const char* yesNo(bool value) {
    return value ? "true" : "false";
}

// Offers of the audio room receive audio and no video.
OfferOptions audioOffer() {
    return {.offerToReceiveAudio = true, .offerToReceiveVideo = false};
}

// A task with no work, for the description chain to wait on when the media are already gone.
QCoro::Task<void> nothing() {
    co_return;
}

// Returns the first audio sender, or null without a connection or an audio track. Muting and the
// microphone refresh both find their sender here.
RtpSender* audioSender(PeerConnection* connection) {
    if (!connection) {
        return nullptr;
    }
    for (RtpSender* sender : connection->senders()) {
        if (sender->kind() == MediaKind::Audio) {
            return sender;
        }
    }
    return nullptr;
}

// Muted audio never leaves the machine: the sender's encoding goes inactive, its capture keeps running.
QCoro::Task<> setSending(QPointer<RtpSender> sender, bool sending) {
    if (!sender) {
        co_return;
    }
    RtpParameters parameters = sender->parameters();
    // With no encoding listed the loop below would have nothing to switch, so one entry is added
    // to carry the flag.
    if (parameters.encodings.empty()) {
        parameters.encodings.emplace_back();
    }
    for (RtpEncodingParameters& encoding : parameters.encodings) {
        encoding.active = sending;
    }
    QCoro::Task<> applying = sender->setParameters(std::move(parameters));
    co_await applying;
}

// Nothing more leaves the connections: every sender stops sending at once, and only then are the captures
// taken down, which can take a while on a busy machine.
void stopSenders(const std::vector<PeerConnection*>& connections) {
    // Senders are held weakly because they may be deleted between the passes; the later steps test
    // each one again. Null connections are skipped, so callers may pass a missing audio room as
    // null.
    std::vector<QPointer<RtpSender>> senders;
    for (PeerConnection* connection : connections) {
        if (connection) {
            const std::vector<RtpSender*> own = connection->senders();
            senders.insert(senders.end(), own.begin(), own.end());
        }
    }
    for (const QPointer<RtpSender>& sender : senders) {
        platform::async::spawn(setSending(sender, false), "[GatewayCallMedia] stop sending");
    }
    for (const QPointer<RtpSender>& sender : senders) {
        if (MediaTrackPtr track = sender ? sender->track() : nullptr) {
            track->stop();
        }
    }
}

}  // namespace

// `options_` is declared before `screen_` and therefore initialised first. The screen share must
// read `options_.screen`, since the `options` parameter has been moved from by then.
GatewayCallMedia::GatewayCallMedia(CallCubit& callCubit, core::LoggerRepository& logger, Options options)
    : callCubit_(callCubit),
      logger_(logger),
      options_(std::move(options)),
      screen_(std::make_unique<ScreenShare>(callCubit, logger, *this, options_.screen)) {}

GatewayCallMedia::~GatewayCallMedia() {
    // The lifetime ends before anything is torn down, so a coroutine resumed by the steps below
    // finds its owner gone and leaves the members alone.
    lifetime_.end();
    endAudioBridgeConnectedWait(
        std::make_exception_ptr(platform::async::OwnerGone("the call's media were destroyed")));
    // The screen share and the audio handle work on the client's session, so they are released
    // before the client.
    screen_.reset();
    audio_.reset();
    client_.reset();
}

void GatewayCallMedia::log(const std::string& line) const {
    engineLine(line);
}

MediaTrackPtr GatewayCallMedia::captureMicrophone() const {
    return options_.microphone ? options_.microphone() : MediaDevices::microphone();
}

std::optional<AppCallData> GatewayCallMedia::ongoingCall() const {
    return callCubit_.state().ongoingCall;
}

void GatewayCallMedia::setAudioBridgeConnected(bool connected) {
    // The state is emitted before the waiter is completed, so code that waited for the room sees
    // `audioBridgeConnected` already true. Passing false changes the flag but leaves a pending
    // wait open.
    CallState next = callCubit_.state();
    next.audioBridgeConnected = connected;
    callCubit_.emit(std::move(next));
    if (connected && audioConnected_) {
        audioConnected_->succeed();
        audioConnected_.reset();
    }
}

void GatewayCallMedia::endAudioBridgeConnectedWait(std::exception_ptr why) {
    // Does nothing when nobody waits. The completion is dropped once failed, so it is settled only
    // once.
    if (audioConnected_) {
        audioConnected_->fail(std::move(why));
        audioConnected_.reset();
    }
}

QCoro::Task<void> GatewayCallMedia::initializeJanus(std::string token, std::string endpoint) {
    auto alive = lifetime_.token();
    // Client and session are each made only when missing. An existing client keeps the endpoint
    // and token it was created with; the arguments of a later call do not reach it.
    if (!client_) {
        platform::gateway::GatewayOptions gateway;
        gateway.endpoint = QUrl(QString::fromStdString(endpoint));
        gateway.token = QString::fromStdString(token);
        gateway.transactionTimeout = options_.transactionTimeout;
        gateway.keepAliveInterval = options_.keepAliveInterval;
        client_ = std::make_unique<platform::gateway::GatewayClient>(std::move(gateway));
        connect(client_.get(), &platform::gateway::GatewayClient::connectionLost, this,
                [this](const QString& reason) { onAudioSideLost("socket lost: " + reason.toStdString()); });
    }
    if (!session_) {
        // The raw pointer is kept only for comparison after the wait: `client_` may have been
        // reset or replaced while the session was being created.
        platform::gateway::GatewayClient* client = client_.get();
        QCoro::Task<platform::gateway::GatewaySession*> creating = client->createSession();
        platform::gateway::GatewaySession* session = co_await creating;
        if (alive.gone("initializeJanus")) {
            co_return;
        }
        if (client_.get() != client) {
            // Disposed while the session was being made: it went with its client.
            co_return;
        }
        // `session_` is a QPointer and turns null when the session object is deleted, so a later
        // call creates a new session on the same client.
        session_ = session;
        connect(session, &platform::gateway::GatewaySession::closed, this,
                [this](const QString& reason) { onAudioSideLost("session ended: " + reason.toStdString()); });
    }
}

QCoro::Task<void> GatewayCallMedia::setupAudioBridge(AudioBridgeJoin join) {
    auto alive = lifetime_.token();
    const std::string id = join.uuid;
    log("setupAudioBridge: entry callId=" + id + " (bridge=" + yesNo(audio_ != nullptr) +
        ", inflight=" + yesNo(audioSetup_.has_value()) + ")");
    // A call that is already ending gets no new media. This returns normally, so the caller sees
    // no error.
    if (engine_ && engine_->shouldAbortCallWork(id)) {
        log("setupAudioBridge: aborted (call no longer active) callId=" + id);
        co_return;
    }
    // An attached bridge is left as it is, without looking at the call id; it has to be released
    // before another join can be sent.
    if (audio_) {
        log("setupAudioBridge: bridge already attached, skipping setup");
        co_return;
    }
    if (audioSetup_) {
        log("setupAudioBridge: awaiting in-flight setup");
        // A copy of the completion is awaited because the running set-up resets `audioSetup_` when
        // it finishes. Nothing of this object is touched after the wait, so no lifetime check is
        // needed.
        const platform::async::Completion<> running = *audioSetup_;
        try {
            QCoro::Task<void> waiting = running.wait();
            co_await waiting;
        } catch (...) {
            // The set-up that failed reports it to its own caller.
        }
        co_return;
    }
    // `setup` lives in this coroutine's frame and `audioSetup_` only publishes it to later
    // callers. That way the waiters can be released even when the media were destroyed during the
    // wait.
    platform::async::Completion<> setup;
    audioSetup_ = setup;
    try {
        QCoro::Task<void> running = setupAudioBridgeInternal(std::move(join));
        co_await running;
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        // Waiters are released before the lifetime check; checking first would leave them
        // suspended once the media are gone.
        setup.fail(failure);
        if (alive.gone("setupAudioBridge")) {
            std::rethrow_exception(failure);
        }
        log("setupAudioBridge: FAILED for callId=" + id + " error=" + failureText(failure));
        // Clearing the entry lets the next call start a new set-up instead of waiting on the
        // failed one.
        audioSetup_.reset();
        std::rethrow_exception(failure);
    }
    setup.succeed();
    if (alive.gone("setupAudioBridge")) {
        co_return;
    }
    log("setupAudioBridge: completed for callId=" + id);
    audioSetup_.reset();
}

QCoro::Task<void> GatewayCallMedia::setupAudioBridgeInternal(AudioBridgeJoin join) {
    auto alive = lifetime_.token();
    const std::string id = join.uuid;
    log("_setupAudioBridgeInternal: invoked callId=" + id + " endpoint=" + join.endpoint);
    // Both are set before the first wait: the cleared flag lets the new room's Joined event be
    // answered, and `callId_` lets `stopSending` tell this call from another while the set-up
    // still runs.
    audioJoined_ = false;
    callId_ = id;
    QCoro::Task<void> initializing = initializeJanus(join.token, join.endpoint);
    co_await initializing;
    if (alive.gone("initializeJanus")) {
        co_return;
    }
    if (!audio_) {
        QCoro::Task<void> attaching = attachAudioBridge();
        co_await attaching;
        if (alive.gone("attach audiobridge")) {
            co_return;
        }
    }
    // Attaching makes no handle when the session has gone, for instance because the client was
    // disposed meanwhile. The set-up then ends without joining and without an error.
    if (!audio_) {
        co_return;
    }
    const nlohmann::ordered_json body{{"request", "join"},
                                      {"room", join.uuid},
                                      {"group", "client"},
                                      {"pin", join.pin},
                                      {"display", join.clientName}};
    try {
        // This waits for the reply to the join request only. The offer is sent by `answerJoined`
        // when the Joined event arrives, so a finished set-up does not yet mean connected audio.
        QCoro::Task<PluginEvent> joining = audio_->send(body);
        co_await joining;
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (alive.gone("audiobridge joinRoom")) {
            std::rethrow_exception(failure);
        }
        const std::string error = failureText(failure);
        // An ended call or a vanished room is an expected outcome, so it is logged and the set-up
        // counts as done. The room cases are recognised by the failure's text, so rewording that
        // text changes which failures stay quiet.
        const bool quiet = (engine_ && engine_->shouldAbortCallWork(id)) ||
                           error.find("No such room") != std::string::npos ||
                           error.find("error_code: 485") != std::string::npos;
        if (quiet) {
            log("audiobridge joinRoom skipped for " + id + " (call ended or room gone): " + error);
            co_return;
        }
        logger_.error("audiobridge joinRoom failed for " + id + ": " + error,
                      core::LogErrorDetails{error, std::nullopt, "setupAudioBridge"});
        std::rethrow_exception(failure);
    }
    if (alive.gone("audiobridge joinRoom")) {
        co_return;
    }
    // Emits the current speaker flag again unchanged, through the same path as a user's toggle.
    QCoro::Task<void> speaker = toggleSpeaker(id, callCubit_.state().isSpeakerOn);
    co_await speaker;
}

QCoro::Task<void> GatewayCallMedia::attachAudioBridge() {
    auto alive = lifetime_.token();
    // Held weakly, because the session can be deleted while the attach is pending; it is tested
    // again after the wait, before a handle is built.
    QPointer<platform::gateway::GatewaySession> session = session_;
    if (!session) {
        co_return;
    }
    QCoro::Task<PluginHandle*> attaching =
        session->attach(QString::fromLatin1(platform::gateway::kAudioBridgePlugin));
    PluginHandle* handle = co_await attaching;
    if (alive.gone("attach audiobridge") || !session) {
        co_return;
    }
    audio_ = std::make_unique<MediaHandle>(handle, options_.rtc);
    // The microphone is added before the first offer, so the offer sent after joining includes it
    // and `audioSender` can find its sender.
    audio_->peerConnection()->addTrack(captureMicrophone());
    listenToAudioBridge();
    Q_EMIT audioBridgeHandleChanged();
}

void GatewayCallMedia::listenToAudioBridge() {
    PluginHandle* handle = audio_->handle();
    PeerConnection* pc = audio_->peerConnection();
    // The MediaHandle is the context of these connections, so they end with it. After a rebuild,
    // signals of the old handle can no longer reach the new room's state.
    MediaHandle* owner = audio_.get();
    connect(handle, &PluginHandle::pluginEvent, owner,
            [this](const PluginEvent& event) { onAudioEvent(event); });
    connect(handle, &PluginHandle::hungUp, owner, [this](const platform::gateway::HangupEvent& event) {
        onAudioSideLost("gateway hung up: " + event.reason.toStdString());
    });
    connect(pc, &PeerConnection::remoteTrackAdded, owner,
            [this](RemoteTrack* track) { onRemoteTrack(track); });
    connect(pc, &PeerConnection::negotiationNeeded, owner, [this] { onRenegotiationNeeded(); });
}

void GatewayCallMedia::onAudioEvent(const PluginEvent& event) {
    if (const auto* joined = event.as<audiobridge::Joined>()) {
        platform::async::spawn(answerJoined(*joined), "[VoipCubit] audiobridge Joined");
    } else if (const auto* listed = event.as<audiobridge::Participants>()) {
        putParticipants(listed->participants);
    } else if (const auto* talking = event.as<audiobridge::Talking>()) {
        onTalking(*talking);
    } else if (const auto* leaving = event.as<audiobridge::Leaving>()) {
        onLeaving(*leaving);
    }
    // Checked apart from the event's type, since one event can carry both room data and a
    // description.
    if (event.jsep) {
        appendRemoteJsep(*event.jsep);
    }
}

// Takes the event by value: the coroutine outlives the signal, and a reference to the event would
// dangle after the first wait.
QCoro::Task<void> GatewayCallMedia::answerJoined(audiobridge::Joined joined) {
    auto alive = lifetime_.token();
    logger_.info("joined event called");
    if (audioJoined_) {
        log("audiobridge: ignoring duplicate Joined event");
    } else if (audio_) {
        // Set before the wait, so a second Joined event that arrives during the negotiation does
        // not send another offer. The catch below clears it, so a later Joined can try again.
        audioJoined_ = true;
        MediaHandle* handle = audio_.get();
        try {
            const nlohmann::ordered_json body{{"request", "configure"}};
            QCoro::Task<PluginEvent> configuring = handle->sendWithOffer(body, audioOffer());
            co_await configuring;
            if (alive.gone("audiobridge configure")) {
                co_return;
            }
            attachAudioBridgePeerConnectionWatcher();
        } catch (...) {
            const std::string error = failureText(std::current_exception());
            if (alive.gone("audiobridge configure")) {
                co_return;
            }
            audioJoined_ = false;
            logger_.error("audiobridge createOffer/configure failed: " + error,
                          core::LogErrorDetails{error, std::nullopt, "setupAudioBridge"});
        }
    }
    // Reached for duplicates and after a failed offer too, because the participant list is valid
    // either way.
    putParticipants(joined.participants);
}

void GatewayCallMedia::putParticipants(const std::vector<audiobridge::Participant>& participants) {
    if (!engine_) {
        return;
    }
    // Works on a copy and publishes it whole. Entries merge by id: with 1 and 2 known, a list of 2
    // and 3 leaves 1, 2 and 3, with 2 replaced. Nobody is removed here; that is up to `onLeaving`.
    VoipState next = engine_->state();
    for (const audiobridge::Participant& participant : participants) {
        next.participants[participant.id.toStdString()] = participant;
    }
    engine_->publish(std::move(next));
}

void GatewayCallMedia::onTalking(const audiobridge::Talking& talking) {
    if (!engine_) {
        return;
    }
    VoipState next = engine_->state();
    const auto found = next.participants.find(talking.id.toStdString());
    // A talking event for an unknown id or an empty entry is dropped, so it cannot create a
    // participant without details.
    if (found == next.participants.end() || !found->second) {
        return;
    }
    found->second->talking = talking.talking;
    engine_->publish(std::move(next));
}

void GatewayCallMedia::onLeaving(const audiobridge::Leaving& leaving) {
    if (!engine_) {
        return;
    }
    VoipState next = engine_->state();
    next.participants.erase(leaving.id.toStdString());
    engine_->publish(std::move(next));
}

void GatewayCallMedia::appendRemoteJsep(Jsep jsep) {
    // The token is tested when this link runs, not when it is queued, since the media may go in
    // between. The lambda is no coroutine itself: `applyRemoteJsep` copies the description into
    // its own frame, so the captures need not outlive the call.
    audioJsepChain_.append([this, jsep, alive = lifetime_.token()]() -> QCoro::Task<void> {
        return alive ? applyRemoteJsep(jsep) : nothing();
    });
}

QCoro::Task<void> GatewayCallMedia::applyRemoteJsep(Jsep jsep) {
    auto alive = lifetime_.token();
    PeerConnection* pc = audio_ ? audio_->peerConnection() : nullptr;
    QCoro::Task<bool> applying =
        calls::applyRemoteJsep(pc, std::move(jsep), {"audiobridge", "setupAudioBridge"}, logger_, alive);
    // Only a description that was applied marks the room connected, which also completes a pending
    // `audioConnected_` wait. A false result leaves the flag as it was.
    if (!co_await applying) {
        co_return;
    }
    setAudioBridgeConnected(true);
}

void GatewayCallMedia::onRenegotiationNeeded() {
    PeerConnection* pc = audio_ ? audio_->peerConnection() : nullptr;
    if (audioRenegotiating_ || !pc || pc->signalingState() != SignalingState::Stable) {
        return;
    }
    audioRenegotiating_ = true;
    logger_.debug("audiobridge renegotiation starting");
    // The room renegotiates only through its own configure messages.
    audioRenegotiating_ = false;
}

void GatewayCallMedia::onRemoteTrack(RemoteTrack* track) {
    const QString mid = track ? track->mid() : QString();
    // A null track gives an empty mid, so the test returns before `isEnded` is called on it.
    if (!engine_ || mid.isEmpty() || track->isEnded()) {
        return;
    }
    const std::string key = mid.toStdString();
    VoipState next = engine_->state();
    // Renderer and stream are kept per mid, so a new track on a known mid reuses both. They are
    // shared with the published state, so the new source takes effect on a reused renderer before
    // the publish below.
    std::shared_ptr<VideoRenderer>& renderer = next.remoteRenderers[key];
    if (!renderer) {
        renderer = std::make_shared<VideoRenderer>();
    }
    renderer->initialize();
    if (!next.allStreams[key]) {
        next.allStreams[key] = std::make_shared<MediaStream>(mid);
    }
    const std::shared_ptr<MediaStream>& stream = next.allStreams[key];
    stream->addTrack(track);
    renderer->setSource(track);
    engine_->publish(std::move(next));
}

void GatewayCallMedia::stopSending(std::string uuid) {
    // Guards a newer call's media against a late stop for an older one: with `callId_` "b", a stop
    // for "a" only logs. An empty `callId_` lets any id through.
    if (!callId_.empty() && uuid != callId_) {
        log("stopSending: media belong to " + callId_ + ", not " + uuid + "; nothing stopped");
        return;
    }
    std::vector<PeerConnection*> connections{audio_ ? audio_->peerConnection() : nullptr};
    const std::string& sharing = screen_->shareCallId();
    // The screen share keeps its own call id, so it is checked separately; it is stopped when that
    // id is empty or matches.
    if (MediaHandle* screen = screen_->screenShareHandle(); screen && (sharing.empty() || sharing == uuid)) {
        connections.push_back(screen->peerConnection());
    }
    stopSenders(connections);
}

QCoro::Task<void> GatewayCallMedia::toggleSpeaker(std::string, bool speakerOn) {
    CallState next = callCubit_.state();
    next.isSpeakerOn = speakerOn;
    callCubit_.emit(std::move(next));
    co_return;
}

// The order depends on the direction. Muting silences the sender first and then tells the room;
// unmuting tells the room first and only then sends. Audio therefore does not flow while the room
// still counts the caller as muted.
QCoro::Task<void> GatewayCallMedia::muteCall(std::string, bool muted) {
    auto alive = lifetime_.token();
    if (!audio_) {
        co_return;
    }
    MediaHandle* handle = audio_.get();
    // Held weakly, as the sender may be deleted during the waits below.
    const QPointer<RtpSender> sender = audioSender(handle->peerConnection());
    if (muted && sender) {
        QCoro::Task<> silencing = setSending(sender, false);
        co_await silencing;
        if (alive.gone("mute")) {
            co_return;
        }
    }
    try {
        const nlohmann::ordered_json body{{"request", "configure"}, {"muted", muted}};
        QCoro::Task<PluginEvent> configuring = handle->sendWithOffer(body, audioOffer());
        co_await configuring;
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        // Only a failed mute needs undoing. On a failed unmute the sender has not been switched on
        // yet, so it simply stays silent.
        if (!alive.gone("mute configure") && muted && sender) {
            // Still unmuted for the room: send again.
            platform::async::spawn(setSending(sender, true), "[VoipCubit] mute undone");
        }
        std::rethrow_exception(failure);
    }
    if (alive.gone("mute configure")) {
        co_return;
    }
    if (!muted && sender) {
        QCoro::Task<> resuming = setSending(sender, true);
        co_await resuming;
        if (alive.gone("unmute")) {
            co_return;
        }
    }
    // Reached only after the room accepted the change, so a failed request leaves the shown mute
    // flag as it was. The state is read afresh because it may have changed during the waits.
    CallState next = callCubit_.state();
    next.muted = muted;
    callCubit_.emit(std::move(next));
}

QCoro::Task<void> GatewayCallMedia::refreshMicrophone(PeerConnection* connection) {
    auto alive = lifetime_.token();
    try {
        RtpSender* sender = audioSender(connection);
        if (!sender) {
            logger_.debug("refreshMicrophone: no audio sender found, skipping");
            co_return;
        }
        // Capture, replace, then stop: the old capture sends until the new one delivers, so the far end hears
        // no gap. A muted sender stays inactive with the fresh capture.
        const MediaTrackPtr current = sender->track();
        MediaTrackPtr fresh = captureMicrophone();
        QCoro::Task<> replacing = sender->replaceTrack(fresh);
        co_await replacing;
        // Stopped before the lifetime check: the old capture has been replaced and would otherwise
        // keep running if the media went meanwhile. When the replacement itself throws, this step
        // is skipped and the old capture goes on.
        if (current) {
            current->stop();
        }
        if (alive.gone("refreshMicrophone")) {
            co_return;
        }
        logger_.debug("refreshMicrophone: microphone refreshed");
    } catch (...) {
        // Failures end here as a debug line, so a caller can refresh the microphone without
        // guarding the call.
        const std::string error = failureText(std::current_exception());
        if (alive.gone("refreshMicrophone")) {
            co_return;
        }
        logger_.debug("refreshMicrophone error (non-fatal): " + error);
    }
}

}  // namespace tandrell::calls
