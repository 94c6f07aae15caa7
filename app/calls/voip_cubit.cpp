/*
 * Wires the call engine together and handles what reaches it from outside: events, changes of the
 * shared call record and changes of the network. Events passed to add() are matched to a handler
 * by variant index and run as spawned coroutines. Setup first brings the engine's phase and the
 * shared record into agreement, then listens to that record to report ringing calls. Network
 * reports pass through a quiet period before they can trigger a reconnect, and the first one only
 * sets the baseline.
 */
#include "calls/voip_cubit.h"

#include "calls/call_finished_query.h"
#include "calls/engine_line.h"
#include "core/logging/logger_repository.h"
#include "platform/async/spawn.h"

#include <algorithm>
#include <set>

namespace tandrell::calls {
namespace {

bool isUnderWay(CallStatus status) {
    return status == CallStatus::ringing || status == CallStatus::connecting ||
           status == CallStatus::connected;
}

// Compares as sets, so order and repeats don't matter: wifi, mobile equals mobile, wifi, wifi.
bool sameKinds(const std::vector<ConnectionKind>& previous, const std::vector<ConnectionKind>& next) {
    const std::set<ConnectionKind> before(previous.begin(), previous.end());
    const std::set<ConnectionKind> after(next.begin(), next.end());
    return before == after;
}

// One usable kind is enough; an empty list gives false.
bool canCarryCall(const std::vector<ConnectionKind>& kinds) {
    return std::any_of(kinds.begin(), kinds.end(), [](ConnectionKind kind) {
        return kind == ConnectionKind::mobile || kind == ConnectionKind::wifi ||
               kind == ConnectionKind::ethernet;
    });
}

}  // namespace

VoipCubit::VoipCubit(accounts::AuthCubit* auth, core::AuthRepository& repository, CallCubit& callCubit,
                     CallkeepWrapper& callkeep, core::LoggerRepository& logger, Options options)
    : PersistedStateHolder(kStorageKey, VoipState{}, std::move(options.storage)),
      auth_(auth),
      repository_(repository),
      callCubit_(callCubit),
      callkeep_(callkeep),
      logger_(logger),
      connectivity_(options.connectivity ? *options.connectivity
                                         : platform::system::NetworkReachability::system()),
      seams_(options.seams.withDefaults()),
      isSignedIn_(std::move(options.isSignedIn)),
      relayCallAction_(std::move(options.relayCallAction)),
      readinessRepeatDelay_(options.readinessRepeatDelay),
      reconcilePeriod_(options.reconcilePeriod),
      ringingReportWait_(options.ringingReportWait),
      translate_(std::move(options.translate)) {
    // Each new report restarts this single-shot timer, so a burst of network changes leads to one
    // run with the last reported kinds.
    connectivityDebounce_.setSingleShot(true);
    connectivityDebounce_.setInterval(options.connectivityQuietPeriod);
    QObject::connect(&connectivityDebounce_, &QTimer::timeout, [this] {
        // Falls back to the last applied kinds when nothing is pending, which then compares as
        // unchanged.
        std::vector<ConnectionKind> kinds = pendingConnectivity_.value_or(lastConnectivity_);
        pendingConnectivity_.reset();
        platform::async::spawn(applyConnectivityChange(std::move(kinds)), "[VoipCubit] connectivity change");
    });
    registerHandlers();
}

VoipCubit::~VoipCubit() {
    disposeConectivity();
}

void VoipCubit::registerHandlers() {
    on<event::IncomingCall>([this](event::IncomingCall e) { return onIncomingCall(std::move(e)); });
    on<event::AcceptCall>([this](event::AcceptCall e) { return onAcceptCall(e); });
    on<event::RejectCall>([this](event::RejectCall e) { return onRejectCall(e); });
    on<event::CallConnected>([this](event::CallConnected e) { return onCallConnected(e); });
    on<event::CallEnded>([this](event::CallEnded e) { return onCallEnded(e); });
}

// Returns without waiting for the handler to finish. Handlers of different events can therefore
// interleave at their waits, which is why they guard shared state with flags such as
// callTeardownInFlight_. Events after close() are dropped.
void VoipCubit::add(VoipEvent event) {
    if (closed_) {
        return;
    }
    for (const auto& [index, handler] : handlers_) {
        if (index == event.index()) {
            platform::async::spawn(handler(event), "[VoipCubit] event handler");
            return;
        }
    }
}

// Keeps a call only if the engine and the shared record agree on it: inCall(u1) with a connected
// u1 stays and its screen is shown, while u1 against u2 resets both sides.
QCoro::Task<void> VoipCubit::handleVoipSetup() {
    const std::optional<AppCallData> live = liveCall(state().callState);
    const std::optional<AppCallData>& shared = callCubit_.state().ongoingCall;
    const bool sharedLive = shared && isUnderWay(shared->callStatus);
    if (live && sharedLive && shared->uuid == live->uuid) {
        CallState kept = callCubit_.state();
        kept.muted = false;
        kept.isSpeakerOn = false;
        kept.appState = CallState::kForeground;
        kept.showCallScreen = true;
        callCubit_.emit(std::move(kept));
    } else {
        if (!isIdle(state().callState)) {
            VoipState idle = state();
            idle.callState = phase::Idle{};
            publish(std::move(idle));
        }
        callCubit_.emit(CallState{});
    }
    // Listening starts last, once the shared record has been kept or cleared.
    handleCallStatusUpdate();
    co_return;
}

void VoipCubit::handleCallStatusUpdate() {
    recordListeners_.push_back(callCubit_.listen([this](const CallState& next) { onSharedRecord(next); }));
}

// Reports a ringing call to the server once per uuid. The delivered state may already be outdated,
// so it is compared with the cubit's current one: if u1 was delivered as ringing but is now
// connected, nothing is sent.
void VoipCubit::onSharedRecord(const CallState& next) {
    if (!next.ongoingCall || next.ongoingCall->callStatus != CallStatus::ringing) {
        return;
    }
    const std::string uuid = next.ongoingCall->uuid;
    const std::optional<AppCallData>& current = callCubit_.state().ongoingCall;
    if (ringingReportedFor_ == uuid) {
        engineLine("Skipping repeated RINGING /updateCallStatus for " + uuid + ": already reported");
        return;
    }
    if (current && current->uuid == uuid && current->callStatus == CallStatus::ringing) {
        // Set before the report is spawned, so another change for the same ringing call arriving
        // during the request is skipped.
        ringingReportedFor_ = uuid;
        ringingReportAnswered_.reset();
        platform::async::spawn(reportRingingCall(uuid), "[VoipCubit] ringing report");
        return;
    }
    engineLine("Skipping stale RINGING /updateCallStatus for " + uuid + ": latest status is " +
               (current ? core::models::toString(current->callStatus) : std::string("null")) +
               " (uuid=" + (current ? current->uuid : std::string("null")) + ").");
}

QCoro::Task<void> VoipCubit::initConectivity() {
    std::vector<ConnectionKind> current;
    try {
        current = connectivity_.checkConnectivity();
    } catch (const platform::system::ReachabilityUnavailable& error) {
        logger_.error("Couldn't check connectivity status: ", error);
        // Without a first reading there is no subscription either, so network changes go unnoticed
        // until this is called again.
        co_return;
    }
    connectivitySubscription_.emplace(connectivity_.onConnectivityChanged(
        [this](const std::vector<ConnectionKind>& kinds) { updateConnectionStatus(kinds); }));
    // The first reading takes the same delayed path as later ones. If a change arrives within the
    // quiet period, it replaces this reading as the baseline.
    updateConnectionStatus(std::move(current));
}

// Stopping the timer and dropping the pending kinds keeps a change still in its quiet period from
// being applied afterwards.
void VoipCubit::disposeConectivity() {
    connectivityDebounce_.stop();
    pendingConnectivity_.reset();
    if (connectivitySubscription_) {
        connectivitySubscription_->cancel();
    }
}

void VoipCubit::updateConnectionStatus(std::vector<ConnectionKind> kinds) {
    pendingConnectivity_ = std::move(kinds);
    connectivityDebounce_.start();
}

QCoro::Task<void> VoipCubit::applyConnectivityChange(std::vector<ConnectionKind> kinds) {
    // Stored before the early returns, so the next change is compared with this reading even when
    // nothing is done about it.
    const std::vector<ConnectionKind> previous = std::exchange(lastConnectivity_, kinds);
    logger_.info("Connectivity status changed: " + toString(kinds));
    if (!initialConnectivityRecorded_) {
        initialConnectivityRecorded_ = true;
        logger_.info("Initial connectivity state recorded, skipping spurious reconnect");
        co_return;
    }
    if (sameKinds(previous, kinds)) {
        logger_.info("Connectivity unchanged, skipping reconnect");
        co_return;
    }
    // The audio bridge is marked as disconnected for every real change, but a reconnect needs a
    // usable network. Going from wifi to no network only clears the flag; a later change to mobile
    // reconnects.
    CallState next = callCubit_.state();
    next.audioBridgeConnected = false;
    callCubit_.emit(std::move(next));
    if (canCarryCall(kinds)) {
        QCoro::Task<void> reconnecting = reconnectCallFromScratch();
        co_await reconnecting;
    }
}

QCoro::Task<bool> VoipCubit::isCallFinished(std::string uuid) {
    return isCallFinishedOnServer(repository_, logger_, std::move(uuid));
}

QCoro::Task<void> VoipCubit::reconnectCallFromScratch() {
    // The local shared pointer keeps the media object alive until the reconnect has finished.
    std::shared_ptr<CallMedia> media = seams_.media;
    QCoro::Task<void> reconnecting = media->reconnectCallFromScratch();
    co_await reconnecting;
}

}  // namespace tandrell::calls
