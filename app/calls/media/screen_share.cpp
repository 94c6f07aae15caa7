/*
 * Runs a call's outgoing screen share from the source picker to disposal, and adapts its encoding
 * while it lasts. A start attaches a videoroom handle, sets up the text room, captures, adds the
 * track and joins; the Joined event then triggers the offer, and descriptions from the gateway are
 * queued on jsepChain_. Snapshots from the sampler go through the watcher and may come back as a
 * new tier. The coroutines share handle_, the negotiation flags and the restart marker, and each
 * await may let a disposal or the destructor run, so lifetime and handle are checked again
 * afterwards. A restart holds back the stopped signal until it is known whether the share
 * returned.
 */
#include "calls/media/screen_share.h"

#include "calls/call_cubit.h"
#include "calls/engine_line.h"
#include "calls/media/bounded_step.h"
#include "calls/media/gateway_call_media.h"
#include "calls/media/remote_jsep.h"
#include "calls/media/source_picker_dialog.h"
#include "core/logging/logger_repository.h"
#include "platform/async/spawn.h"
#include "platform/gateway/gateway_session.h"
#include "platform/gateway/plugin_handle.h"
#include "platform/system/console_line.h"

namespace tandrell::calls {

using platform::gateway::Jsep;
using platform::gateway::PluginEvent;
using platform::gateway::PluginHandle;
namespace videoroom = platform::gateway::videoroom;
using namespace platform::rtc;
using Json = nlohmann::ordered_json;

namespace {

// The share receives nothing.
OfferOptions sendOnlyOffer() {
    return {.offerToReceiveAudio = false, .offerToReceiveVideo = false};
}

// A task with no work, for lambdas that must return a task even when their target is gone.
QCoro::Task<void> nothing() {
    co_return;
}

// Screen-quality lines carry their own tag instead of the engine's.
void qualityLine(const std::string& line) {
    platform::system::printLine(line);
}

// Both disposal steps hold the handle through a QPointer, because it can be destroyed before a
// step gets its turn. The inverted flag gives hangup and dispose true on a final stop and false on
// a reconnect.
QCoro::Task<void> releaseStep(QPointer<MediaHandle> handle, bool reconnect) {
    if (!handle) {
        co_return;
    }
    handle->hangup(!reconnect);
    QCoro::Task<PluginEvent> leaving = handle->send(Json{{"request", "leave"}});
    co_await leaving;
}

// The connection closes at once; the gateway forgets the handle when the session still carries it.
QCoro::Task<void> disposeStep(QPointer<MediaHandle> handle, bool reconnect) {
    if (!handle) {
        co_return;
    }
    // The plugin is fetched before dispose and tested after it: the QPointer reads null if
    // disposing destroyed the plugin, and the detach is then left out.
    QPointer<PluginHandle> plugin = handle->handle();
    handle->dispose(!reconnect);
    if (plugin) {
        QCoro::Task<> detaching = plugin->detach();
        co_await detaching;
    }
}

// Puts one tier on a sender's parameters, with only the full-size layer sending. For a tier of
// 3500000 bits and 60 frames, "h" gets both limits at scale 1.0 while "m" and "l" are off. An
// encoding without a rid counts as the full-size layer too, so a sender with a single encoding
// also follows the tier.
void applyTier(RtpParameters& parameters, const ScreenShareTierSpec& spec) {
    parameters.degradationPreference = DegradationPreference::MaintainFramerate;
    parameters.codecs = {RtpCodecParameters{.name = QStringLiteral("vp8"), .kind = QStringLiteral("vp8")}};
    // With no encodings to adjust, the three layers are seeded from sendEncodings. "m" and "l" are
    // inactive there already, so only their caps need clearing.
    if (parameters.encodings.empty()) {
        parameters.encodings = ScreenShare::sendEncodings();
        parameters.encodings[0].maxBitrate = spec.capBitsPerSecond;
        parameters.encodings[0].maxFramerate = spec.frameRate;
        parameters.encodings[1].maxBitrate.reset();
        parameters.encodings[2].maxBitrate.reset();
        return;
    }
    for (RtpEncodingParameters& encoding : parameters.encodings) {
        if (encoding.rid == QStringLiteral("m") || encoding.rid == QStringLiteral("l")) {
            encoding.active = false;
            continue;
        }
        encoding.active = true;
        encoding.maxBitrate = spec.capBitsPerSecond;
        encoding.maxFramerate = spec.frameRate;
        encoding.scaleResolutionDownBy = 1.0;
    }
}

}  // namespace

VideoConstraints ScreenShare::captureConstraints() {
    return {.minWidth = 1280, .minHeight = 720, .minFrameRate = 30, .maxFrameRate = 60, .frameRate = 30};
}

// The order is fixed: applyTier takes index 0 as "h" and indexes 1 and 2 as the inactive layers.
// For a 1920x1080 capture the scales would give 1920x1080, 960x540 and 480x270.
std::vector<RtpEncodingParameters> ScreenShare::sendEncodings() {
    const auto layer = [](const char* rid, bool active, int bitrate, double scale) {
        return RtpEncodingParameters{.rid = QString::fromLatin1(rid),
                                     .active = active,
                                     .maxBitrate = bitrate,
                                     .scaleResolutionDownBy = scale,
                                     .numTemporalLayers = 1,
                                     .priority = RtcPriority::Low};
    };
    return {layer("h", true, 3'500'000, 1.0), layer("m", false, 1'000'000, 2.0),
            layer("l", false, 400'000, 4.0)};
}

// The last tier change starts a year in the past, so the watcher's gap between changes has already
// run out. Its value comes from now(), which reads options_, so options_ must be declared before
// lastTierChange_ in the class.
ScreenShare::ScreenShare(CallCubit& callCubit, core::LoggerRepository& logger, GatewayCallMedia& media,
                         Options options)
    : callCubit_(callCubit),
      logger_(logger),
      media_(media),
      options_(std::move(options)),
      lastTierChange_(now() - std::chrono::hours(24 * 365)) {
    if (!options_.textRoom) {
        options_.textRoom = std::make_shared<InertScreenShareTextRoom>();
    }
}

// The lifetime ends first, so a coroutine resumed later finds its token gone and leaves the
// members alone. The sampler goes before the handle because it was built on that handle's
// connection.
ScreenShare::~ScreenShare() {
    lifetime_.end();
    sampler_.reset();
    handle_.reset();
}

ScreenShare::Clock::time_point ScreenShare::now() const {
    return options_.now ? options_.now() : Clock::now();
}

void ScreenShare::log(const std::string& line) const {
    engineLine(line);
}

bool ScreenShare::isScreenSharing() const {
    const std::optional<AppCallData>& call = callCubit_.state().ongoingCall;
    return call && call->isScreenSharing;
}

bool ScreenShare::isScreenSharingLoading() const {
    return callCubit_.state().isScreenSharingLoading;
}

// Changes both flags in one emit, so listeners don't see a state between them. An empty sharing
// value leaves the sharing flag as it is, while loading is overwritten on each call; without an
// ongoing call only loading changes.
void ScreenShare::publish(std::optional<bool> sharing, bool loading) {
    CallState next = callCubit_.state();
    if (sharing && next.ongoingCall) {
        next.ongoingCall = next.ongoingCall->copyWith(std::nullopt, *sharing);
    }
    next.isScreenSharingLoading = loading;
    callCubit_.emit(std::move(next));
}

QCoro::Task<void> ScreenShare::toggleScreenSharing(bool reconnect) {
    QCoro::Task<StartOutcome> toggling = toggle(reconnect);
    co_await toggling;
}

QCoro::Task<ScreenShare::StartOutcome> ScreenShare::startScreenShare() {
    // toggle(false) would stop a running share, so an active one is answered here and a repeated
    // start changes nothing.
    if (isScreenSharing()) {
        co_return StartOutcome::Started;
    }
    QCoro::Task<StartOutcome> toggling = toggle(false);
    const StartOutcome outcome = co_await toggling;
    co_return outcome;
}

QCoro::Task<void> ScreenShare::stopScreenShare(std::string reason) {
    const std::optional<AppCallData> call = callCubit_.state().ongoingCall;
    if (!call || !call->isScreenSharing) {
        co_return;
    }
    QCoro::Task<void> stopping = stop(std::move(reason), call->uuid);
    co_await stopping;
}

// Without a running share this starts one, and with one it stops it. With reconnect set, a running
// share is disposed and started again. Blocked answers both a call that isn't ready and a toggle
// that stopped the share, since neither started anything.
QCoro::Task<ScreenShare::StartOutcome> ScreenShare::toggle(bool reconnect) {
    auto alive = lifetime_.token();
    const CallState state = callCubit_.state();
    if (!state.ongoingCall || state.ongoingCall->callStatus != CallStatus::connected ||
        !state.audioBridgeConnected) {
        logger_.debug("toggleScreenSharing blocked: call not ready (status=" +
                      (state.ongoingCall ? toString(state.ongoingCall->callStatus) : std::string("null")) +
                      ", audioBridge=" + (state.audioBridgeConnected ? "true" : "false") + ")");
        // A restart announced earlier ends here, or its marker would stay set and the stopped
        // signal would be held back for a share that isn't coming.
        if (reconnect && restarting()) {
            QCoro::Task<void> ending = finishRestart(false);
            co_await ending;
        }
        co_return StartOutcome::Blocked;
    }
    const AppCallData record = *state.ongoingCall;
    if (record.isScreenSharing && !reconnect) {
        QCoro::Task<void> stopping = stop(kStoppedReason, record.uuid);
        co_await stopping;
        co_return StartOutcome::Blocked;
    }
    // The marker must be set before the disposal: beginRestart reads the sharing flag, which the
    // disposal clears, and the disposal reads the marker to hold back screenShareStopped.
    if (record.isScreenSharing) {
        beginRestart();
        QCoro::Task<void> disposing = disposeScreenShare(true);
        co_await disposing;
        if (alive.gone("toggleScreenSharing")) {
            co_return StartOutcome::Failed;
        }
    }
    const bool restartingShare = reconnect && restarting();
    // The optionals are dereferenced just below, so a missing one ends the start with an
    // exception. A pending restart is closed first, because this throw happens outside restart and
    // its own clean-up.
    if (!record.clientName || !record.callPin || !record.token || !record.endpoint) {
        if (restartingShare) {
            QCoro::Task<void> ending = finishRestart(false);
            co_await ending;
        }
        throw std::runtime_error("the call record lacks what the screen share needs");
    }
    const Start start{record.uuid, *record.callPin, *record.clientName, *record.endpoint, *record.token};
    QCoro::Task<StartOutcome> starting = restartingShare ? restart(start) : setupScreenShare(start);
    const StartOutcome outcome = co_await starting;
    co_return outcome;
}

// Remembers the call by its uuid, so finishRestart can tell whether that same call is still
// running. If the sharing flag is already off, an earlier marker stays as it was.
void ScreenShare::beginRestart() {
    const std::optional<AppCallData>& call = callCubit_.state().ongoingCall;
    if (call && call->isScreenSharing) {
        restartCallId_ = call->uuid;
    }
}

QCoro::Task<void> ScreenShare::abandonRestart() {
    QCoro::Task<void> ending = finishRestart(false);
    co_await ending;
}

QCoro::Task<ScreenShare::StartOutcome> ScreenShare::restart(Start start) {
    auto alive = lifetime_.token();
    StartOutcome outcome = StartOutcome::Failed;
    // The exception is kept and rethrown later because C++ doesn't allow co_await inside a catch
    // handler, and finishRestart has to be awaited first.
    std::exception_ptr failure;
    try {
        QCoro::Task<StartOutcome> starting = setupScreenShare(std::move(start));
        outcome = co_await starting;
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.gone("screen share restart")) {
        co_return StartOutcome::Failed;
    }
    // Anything other than Started counts as a share that did not return, including a picker the
    // user cancelled.
    QCoro::Task<void> ending = finishRestart(!failure && outcome == StartOutcome::Started);
    co_await ending;
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return outcome;
}

// Closes a restart once: the marker is cleared before anything is awaited, so a second call finds
// none and returns. On failure it sends the stopped signal that the disposal held back.
QCoro::Task<void> ScreenShare::finishRestart(bool restarted) {
    if (!restartCallId_) {
        co_return;
    }
    const std::string callId = *restartCallId_;
    restartCallId_.reset();
    if (restarted) {
        co_return;
    }
    log("screenShare: not shared again for " + callId + "; remote control ends");
    Q_EMIT screenShareStopped();
    // A call that ended took remote control with it; only a call that goes on tells the server.
    const std::optional<AppCallData>& call = callCubit_.state().ongoingCall;
    if (call && call->uuid == callId) {
        QCoro::Task<void> ending = endRemoteControl(kStoppedReason, callId);
        co_await ending;
    }
}

QCoro::Task<void> ScreenShare::stop(std::string reason, std::string recordId) {
    auto alive = lifetime_.token();
    QCoro::Task<void> disposing = disposeScreenShare(false);
    co_await disposing;
    if (alive.gone("screen share stop")) {
        co_return;
    }
    const std::optional<AppCallData> call = callCubit_.state().ongoingCall;
    // The call may have ended during the disposal, and the uuid recorded before it then stands in.
    QCoro::Task<void> ending = endRemoteControl(std::move(reason), call ? call->uuid : recordId);
    co_await ending;
}

// The grant is cleared first, so control ends locally even when no callback is set or the callback
// fails. A failure is logged and not passed on, which lets the stop finish.
QCoro::Task<void> ScreenShare::endRemoteControl(std::string reason, std::string callId) {
    auto alive = lifetime_.token();
    if (options_.clearGrant) {
        options_.clearGrant();
    }
    if (!options_.remoteControlEnded) {
        co_return;
    }
    try {
        QCoro::Task<void> telling = options_.remoteControlEnded(callId, std::move(reason));
        co_await telling;
    } catch (...) {
        const std::string error = failureText(std::current_exception());
        if (alive.gone("remoteControlEnded")) {
            co_return;
        }
        logger_.error("remoteControlEnded failed: " + error + " ", core::LogErrorDetails{error, {}, {}});
    }
}

// Cleans up after exceptions only; an outcome that publishScreen returns passes straight through.
// The exception is held outside the handler so that the disposal can be awaited, then rethrown to
// the caller.
QCoro::Task<ScreenShare::StartOutcome> ScreenShare::setupScreenShare(Start start) {
    auto alive = lifetime_.token();
    std::exception_ptr failure;
    try {
        QCoro::Task<StartOutcome> publishing = publishScreen(std::move(start));
        const StartOutcome outcome = co_await publishing;
        co_return outcome;
    } catch (...) {
        failure = std::current_exception();
    }
    // With the owner gone the members can't be touched, so the exception leaves without the
    // clean-up.
    if (alive.gone("setupScreenShare")) {
        std::rethrow_exception(failure);
    }
    // Every end of a start clears its flag, and what it made so far goes.
    publish(std::nullopt, false);
    QCoro::Task<void> disposing = disposeScreenShare(false);
    co_await disposing;
    std::rethrow_exception(failure);
}

// The order matters: the track and its encoding are in place before the join is sent, because the
// Joined event may arrive while the join is still awaited and its offer has to include the track.
// The loading flag set here stays on until success, a failure or a disposal clears it.
QCoro::Task<ScreenShare::StartOutcome> ScreenShare::publishScreen(Start start) {
    auto alive = lifetime_.token();
    const std::string id = start.callId;
    logger_.debug("setupScreenShare invoked for " + id);
    publish(std::nullopt, true);
    QCoro::Task<void> initializing = media_.initializeJanus(start.token, start.endpoint);
    co_await initializing;
    if (alive.gone("setupScreenShare initializeJanus")) {
        co_return StartOutcome::Failed;
    }
    if (!handle_) {
        QCoro::Task<void> attaching = attachVideoRoom();
        co_await attaching;
        if (alive.gone("setupScreenShare attach")) {
            co_return StartOutcome::Failed;
        }
    }
    callId_ = id;
    QCoro::Task<void> textRoom =
        options_.textRoom->setupTextRoom({media_.gatewaySession(), media_.rtcConfiguration(), id, start.pin});
    co_await textRoom;
    if (alive.gone("setupScreenShare text room")) {
        co_return StartOutcome::Failed;
    }
    QCoro::Task<Capture> capturing = captureDesktop();
    const Capture capture = co_await capturing;
    if (alive.gone("setupScreenShare capture")) {
        co_return StartOutcome::Failed;
    }
    // The picker can stay open for long, and a stop in that time takes handle_ away, so the handle
    // is checked again along with the track.
    if (!capture.track || !handle_ || !handle_->peerConnection()) {
        // This track was not added to a connection, so nothing else here would end the capture.
        if (capture.track) {
            capture.track->stop();
        }
        logger_.error("Screen share permission denied or media init failed: " + capture.error,
                      core::LogErrorDetails{capture.error, {}, "setupScreenShare"});
        publish(std::nullopt, false);
        QCoro::Task<void> disposing = disposeScreenShare(false);
        co_await disposing;
        // A cancelled picker goes through the same log and clean-up as a failure; only the outcome
        // tells them apart.
        co_return capture.cancelled ? StartOutcome::Cancelled : StartOutcome::Failed;
    }
    handle_->peerConnection()->addTrack(capture.track, {TransceiverDirection::SendOnly, sendEncodings()});
    // This also records the tier and the time of the change, which the watcher reads, so it comes
    // before the watcher starts.
    QCoro::Task<void> encoding = applyScreenShareEncoding(ScreenShareTier::t1Ultra);
    co_await encoding;
    if (alive.gone("setupScreenShare encoding")) {
        co_return StartOutcome::Failed;
    }
    startScreenQualityWatcher();
    if (!handle_) {
        co_return StartOutcome::Failed;
    }
    const Json join{{"request", "join"},
                    {"ptype", "publisher"},
                    {"room", id},
                    {"pin", start.pin},
                    {"display", start.clientName + "_screenshare"}};
    std::exception_ptr failure;
    try {
        QCoro::Task<PluginEvent> joining = handle_->send(join);
        co_await joining;
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.gone("setupScreenShare join")) {
        co_return StartOutcome::Failed;
    }
    if (failure) {
        const std::string error = failureText(failure);
        logger_.error("screenShare publisher join failed: " + error,
                      core::LogErrorDetails{error, {}, "setupScreenShare"});
        std::rethrow_exception(failure);
    }
    if (!handle_) {
        // Stopped while the join was under way.
        co_return StartOutcome::Failed;
    }
    publish(true, false);
    co_return StartOutcome::Started;
}

// Reports failures in the result's error text instead of throwing, so the caller handles a denied
// capture and a cancelled picker in one place. The track is filled in only after verifyCapture has
// passed; an empty track means there is nothing to share.
QCoro::Task<ScreenShare::Capture> ScreenShare::captureDesktop() {
    auto alive = lifetime_.token();
    Capture result;
    std::optional<DesktopSource> source;
    try {
        QCoro::Task<std::optional<DesktopSource>> picking =
            options_.pickSource ? options_.pickSource() : SourcePickerDialog::pick();
        source = co_await picking;
    } catch (...) {
        result.error = failureText(std::current_exception());
        co_return result;
    }
    if (alive.gone("source picker")) {
        co_return result;
    }
    if (!source) {
        result.cancelled = true;
        result.error = "no source was chosen";
        co_return result;
    }
    try {
        DesktopSourceEnumerator::tolerateDisplayErrors();
        MediaTrackPtr track = options_.capture ? options_.capture(*source, captureConstraints())
                                               : MediaDevices::desktop(*source, captureConstraints());
        QCoro::Task<> checking = MediaDevices::verifyCapture(track);
        co_await checking;
        result.track = std::move(track);
    } catch (...) {
        result.error = failureText(std::current_exception());
    }
    co_return result;
}

QCoro::Task<void> ScreenShare::attachVideoRoom() {
    auto alive = lifetime_.token();
    // A QPointer, because the session can be destroyed during the attach. It is tested again
    // before the new plugin handle is used.
    QPointer<platform::gateway::GatewaySession> session = media_.gatewaySession();
    if (!session) {
        throw std::runtime_error("no gateway session for the screen share");
    }
    QCoro::Task<PluginHandle*> attaching =
        session->attach(QString::fromLatin1(platform::gateway::kVideoRoomPlugin));
    PluginHandle* handle = co_await attaching;
    if (alive.gone("attach videoroom")) {
        co_return;
    }
    if (!session) {
        throw std::runtime_error("the gateway session ended while the screen share attached");
    }
    handle_ = std::make_unique<MediaHandle>(handle, media_.rtcConfiguration());
    joined_ = false;
    listenToVideoRoom();
    Q_EMIT screenShareHandleChanged();
}

// The MediaHandle is the context object of both connections, so Qt drops them when it is destroyed
// and a later handle starts with its own.
void ScreenShare::listenToVideoRoom() {
    MediaHandle* owner = handle_.get();
    connect(owner->handle(), &PluginHandle::pluginEvent, owner,
            [this](const PluginEvent& event) { onVideoEvent(event); });
    connect(owner->peerConnection(), &PeerConnection::negotiationNeeded, owner,
            [this] { onRenegotiationNeeded(); });
}

void ScreenShare::onVideoEvent(const PluginEvent& event) {
    if (event.as<videoroom::Joined>()) {
        joined_ = true;
        platform::async::spawn(offerAfterJoined(), "[VoipCubit] screenShare Joined");
    } else if (const auto* error = event.as<videoroom::Error>()) {
        log("screenShare: videoroom error " + std::to_string(error->code) + " " + error->error.toStdString());
    }
    // A jsep may come with any event, Joined included, so this is not a further else branch.
    // During a disposal the old handle can still deliver events, but handle_ is already null and
    // their jsep is dropped.
    if (event.jsep && handle_ && handle_->peerConnection()) {
        appendRemoteJsep(*event.jsep);
    }
}

QCoro::Task<void> ScreenShare::offerAfterJoined() {
    return sendOffer("screenShare initial offer", "Initial screen-share offer failed ");
}

// The pointer in step is read after suspension, so callers must pass text that outlives the task,
// such as a literal; failure is held by value.
QCoro::Task<void> ScreenShare::sendOffer(const char* step, std::string failure) {
    auto alive = lifetime_.token();
    if (!handle_) {
        co_return;
    }
    // While this is set, onRenegotiationNeeded starts no second offer on top of the one under way.
    // It is cleared after a logged failure too, so a failed offer doesn't block later ones.
    renegotiating_ = true;
    try {
        QCoro::Task<PluginEvent> configuring =
            handle_->sendWithOffer(Json{{"request", "configure"}}, sendOnlyOffer());
        co_await configuring;
    } catch (...) {
        const std::string error = failureText(std::current_exception());
        if (alive.gone(step)) {
            co_return;
        }
        logger_.error(failure + error, core::LogErrorDetails{error, {}, {}});
    }
    if (alive.gone(step)) {
        co_return;
    }
    renegotiating_ = false;
}

void ScreenShare::appendRemoteJsep(Jsep jsep) {
    // The token is taken when the jsep is queued and tested when its turn comes, before any member
    // is used. The lambda is not a coroutine itself: it passes jsep by value into the task, so the
    // task doesn't depend on the lambda's captures.
    jsepChain_.append([this, jsep, alive = lifetime_.token()]() -> QCoro::Task<void> {
        return alive ? applyRemoteJsep(jsep) : nothing();
    });
}

QCoro::Task<void> ScreenShare::applyRemoteJsep(Jsep jsep) {
    auto alive = lifetime_.token();
    // The connection is looked up when the jsep's turn comes, so a handle disposed in the meantime
    // gives null and the jsep is skipped.
    PeerConnection* pc = handle_ ? handle_->peerConnection() : nullptr;
    QCoro::Task<bool> applying =
        calls::applyRemoteJsep(pc, std::move(jsep), {"screenShare", "setupScreenShare"}, logger_, alive);
    co_await applying;
}

void ScreenShare::onRenegotiationNeeded() {
    PeerConnection* pc = handle_ ? handle_->peerConnection() : nullptr;
    // Before the publisher's join the first offer is still to come with its Joined.
    if (!joined_ || renegotiating_ || !pc || pc->signalingState() != SignalingState::Stable) {
        return;
    }
    platform::async::spawn(renegotiate(), "[VoipCubit] screenShare renegotiation");
}

QCoro::Task<void> ScreenShare::renegotiate() {
    if (handle_) {
        logger_.debug("ScreenShare renegotiation starting");
    }
    return sendOffer("screenShare renegotiation", "ScreenShare renegotiation failed ");
}

QCoro::Task<void> ScreenShare::applyScreenShareEncoding(ScreenShareTier tier) {
    auto alive = lifetime_.token();
    PeerConnection* pc = handle_ ? handle_->peerConnection() : nullptr;
    if (!pc) {
        co_return;
    }
    const ScreenShareTierSpec& spec = tierSpec(tier);
    // The senders are copied into QPointers because each await below may let one be destroyed,
    // which would leave a raw pointer dangling.
    std::vector<QPointer<RtpSender>> senders;
    for (RtpSender* sender : pc->senders()) {
        senders.emplace_back(sender);
    }
    for (const QPointer<RtpSender>& sender : senders) {
        if (!sender) {
            continue;
        }
        RtpParameters parameters = sender->parameters();
        applyTier(parameters, spec);
        QCoro::Task<> applying = sender->setParameters(std::move(parameters));
        co_await applying;
        if (alive.gone("screenShare encoding")) {
            co_return;
        }
    }
    // Recorded only after the loop has finished: if setParameters throws, the old tier and time
    // stay. The new time starts the watcher's five-second gap.
    tier_ = tier;
    lastTierChange_ = now();
    qualityLine(tierAppliedLine(tier));
}

void ScreenShare::startScreenQualityWatcher() {
    // Stopping first also empties the watcher, so rates from an earlier share don't count towards
    // this one. With snapshots 3 seconds apart, a decision needs at least two measured ones.
    stopScreenQualityWatcher();
    PeerConnection* pc = handle_ ? handle_->peerConnection() : nullptr;
    if (!pc) {
        return;
    }
    StatsSamplerOptions sampling{MediaKind::Video, StatsDirection::Outbound, options_.sampleInterval,
                                 ScreenQualityWatcher::thresholds()};
    sampler_ = std::make_unique<StatsSampler>(pc, sampling);
    connect(sampler_.get(), &StatsSampler::snapshot, this, [this](const BitrateSnapshot& snapshot) {
        platform::async::spawn(onQualitySnapshot(snapshot), "[ScreenQuality] snapshot");
    });
    connect(sampler_.get(), &StatsSampler::failed, this, [](const QString& error) {
        qualityLine("[ScreenQuality] sampler error (ignored): " + error.toStdString());
    });
    sampler_->start();
}

void ScreenShare::stopScreenQualityWatcher() {
    if (sampler_) {
        sampler_->stop();
        // Not now: a snapshot of it may be under delivery.
        sampler_.release()->deleteLater();
    }
    watcher_.clear();
}

// The snapshot is taken by value, since the signal's reference need not last until the spawned
// task is done with it.
QCoro::Task<void> ScreenShare::onQualitySnapshot(BitrateSnapshot snapshot) {
    const ScreenQualityWatcher::Decision decision =
        watcher_.onSnapshot(snapshot, tier_, lastTierChange_, now());
    if (decision.line) {
        qualityLine(*decision.line);
    }
    if (decision.target) {
        QCoro::Task<void> applying = applyScreenShareEncoding(*decision.target);
        co_await applying;
    }
}

// Tears the share down for a stop, a restart or a failed start. The state is published first, so
// the interface shows the end without waiting for the gateway. The text room, hangup and plugin
// steps then follow in turn, each run through boundedGatewayStep with the same limit.
QCoro::Task<void> ScreenShare::disposeScreenShare(bool reconnect) {
    auto alive = lifetime_.token();
    // A second call returns at once and does not wait for the first to finish.
    if (disposeInFlight_) {
        logger_.debug("disposeScreenShare: already in flight, ignoring duplicate");
        co_return;
    }
    disposeInFlight_ = true;
    // Read before the publish below clears the flag; the end of the method needs it to decide on
    // the signal.
    const bool wasSharing = isScreenSharing();
    publish(false, false);
    stopScreenQualityWatcher();
    renegotiating_ = false;
    jsepChain_.reset();
    // Binds the logger and not this, so a step still running after the share is destroyed can log,
    // as long as the logger itself lives on.
    const std::function<void(const std::string&)> debugLine = [&logger = logger_](const std::string& line) {
        logger.debug(line);
    };
    const std::shared_ptr<ScreenShareTextRoom> textRoom = options_.textRoom;
    const std::function<QCoro::Task<void>()> closeRoom = [textRoom] {
        return textRoom->disposeTextRoom();
    };
    QCoro::Task<void> closingRoom = boundedGatewayStep(
        closeRoom, options_.disposalStepLimit, "disposeScreenShare: disposeTextRoom timed out", debugLine);
    co_await closingRoom;
    if (alive.gone("disposeScreenShare text room")) {
        co_return;
    }
    // Taking the handle out before the awaits makes other methods see none at once, and listeners
    // of the signal find it already gone. From here this coroutine owns it and hands it to
    // deleteLater at the end.
    if (MediaHandle* taken = handle_.release()) {
        Q_EMIT screenShareHandleChanged();
        const QPointer<MediaHandle> handle = taken;
        const std::function<QCoro::Task<void>()> release = [handle, reconnect] {
            return releaseStep(handle, reconnect);
        };
        QCoro::Task<void> hangingUp = boundedGatewayStep(
            release, options_.disposalStepLimit, "disposeScreenShare hangup timed out / failed", debugLine);
        co_await hangingUp;
        if (alive.gone("disposeScreenShare hangup")) {
            co_return;
        }
        const std::function<QCoro::Task<void>()> dispose = [handle, reconnect] {
            return disposeStep(handle, reconnect);
        };
        QCoro::Task<void> disposing = boundedGatewayStep(
            dispose, options_.disposalStepLimit, "disposeScreenShare plugin dispose failed", debugLine);
        co_await disposing;
        if (alive.gone("disposeScreenShare dispose")) {
            co_return;
        }
        if (handle) {
            handle->deleteLater();
        }
    }
    joined_ = false;
    callId_.clear();
    // Only a final stop refreshes the audio bridge's microphone; a reconnect skips it. The
    // connection is tested again inside the step, as it may be gone when the step runs.
    if (!reconnect) {
        MediaHandle* audio = media_.audioBridgeHandle();
        if (QPointer<PeerConnection> pc = audio ? audio->peerConnection() : nullptr) {
            GatewayCallMedia* media = &media_;
            const std::function<QCoro::Task<void>()> refresh = [media, pc] {
                return pc ? media->refreshMicrophone(pc) : nothing();
            };
            QCoro::Task<void> refreshing =
                boundedGatewayStep(refresh, options_.disposalStepLimit,
                                   "disposeScreenShare: refreshMicrophone failed", debugLine);
            co_await refreshing;
            if (alive.gone("disposeScreenShare refreshMicrophone")) {
                co_return;
            }
        }
    }
    // Cleared after the last await, so the guard against duplicates covers the whole disposal.
    disposeInFlight_ = false;
    // A start that failed before sharing sends no signal, and during a restart finishRestart sends
    // it if the share doesn't return.
    if (wasSharing && !restarting()) {
        Q_EMIT screenShareStopped();
    }
}

}  // namespace tandrell::calls
