#pragma once

#include "calls/call_cubit.h"
#include "calls/call_event_channels.h"
#include "calls/call_seams.h"
#include "calls/callkeep_wrapper.h"
#include "calls/connectivity_query.h"
#include "calls/voip_event.h"
#include "calls/voip_state.h"
#include "platform/async/completion.h"
#include "platform/async/lifetime.h"
#include "platform/state/persisted_state_holder.h"

#include <QCoro/QCoroTask>
#include <QTimer>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tandrell::accounts {
class AuthCubit;
}  // namespace tandrell::accounts

namespace tandrell::calls {

inline constexpr std::chrono::milliseconds kConnectivityQuietPeriod{800};
// The second readiness signal of a connected call follows the first after this.
inline constexpr std::chrono::milliseconds kReadinessRepeatDelay{2000};
// An ended call's status is asked for at once and then at this period, at most kCallEndReconcileTicks times.
inline constexpr std::chrono::milliseconds kCallEndReconcilePeriod{10000};
inline constexpr int kCallEndReconcileTicks = 6;
// A call's accept or end waits at most this long for the server to answer the call's ringing report.
inline constexpr std::chrono::milliseconds kRingingReportWait{3000};

struct VoipCubitOptions {
    // The system's query when null.
    platform::system::NetworkReachability* connectivity = nullptr;
    std::chrono::milliseconds connectivityQuietPeriod = kConnectivityQuietPeriod;
    std::shared_ptr<platform::state::HydratedStorage> storage;
    // Media, alerts, consent and router; absent ones do nothing.
    CallSeams seams;
    // Whether a client is signed in; nobody is when it is empty.
    std::function<bool()> isSignedIn;
    // Hands a call action ("reroute", ...) to the background relay and gives whether it was delivered; when
    // empty nothing is delivered and nothing is waited for.
    std::function<QCoro::Task<bool>(std::string action, Json payload)> relayCallAction;
    std::chrono::milliseconds readinessRepeatDelay = kReadinessRepeatDelay;
    std::chrono::milliseconds reconcilePeriod = kCallEndReconcilePeriod;
    std::chrono::milliseconds ringingReportWait = kRingingReportWait;
    // Translation of a key without a view; the key itself when not set.
    std::function<QString(const QString&)> translate;
};

// The call engine: an event-driven persisted state holder under "VoipCubit" that always restores idle.
// Each added event starts its handler at once; handlers overlap and re-check the call after every wait.
class VoipCubit : public platform::state::PersistedStateHolder<VoipState, VoipStateCodec> {
public:
    static constexpr const char* kStorageKey = "VoipCubit";

    using Options = VoipCubitOptions;

    // `auth` may be null while no session holder exists. Throws platform::state::StorageMissingError when
    // no store is open.
    VoipCubit(accounts::AuthCubit* auth, core::AuthRepository& repository, CallCubit& callCubit,
              CallkeepWrapper& callkeep, core::LoggerRepository& logger, Options options = {});
    ~VoipCubit() override;

    // Starts the event's handler and returns at once.
    void add(VoipEvent event);

    // Start-up set-up: keeps a call only when both copies name the same live call (never, since the engine
    // restores idle), otherwise resets both; then follows the call record holder.
    QCoro::Task<void> handleVoipSetup();
    // Follows the call record holder for ringing calls; each start adds one more listener.
    void handleCallStatusUpdate();

    QCoro::Task<void> initConectivity();
    void disposeConectivity();

    // Whether the server has the call in a final status; false on any failure (logged, nobody signed out).
    QCoro::Task<bool> isCallFinished(std::string uuid);

    // The end of the engine's life: reconcilers cancelled, consent dialog and accessibility wait closed.
    // Handlers still waiting drop their results.
    void close();

    // --- Call state machine (voip_call_flow.cpp) ---
    // Reports the status to the server; a failure is logged at debug level only.
    QCoro::Task<void> updateBackendCallStatus(std::string uuid, CallStatus status);
    // Publishes the shared record (`data` read as a record, else the current one) with `status`.
    void updateOngoingCall(CallStatus status, std::optional<Json> data = {});
    // Tells the server this device answers; false when the server says the call is over or taken.
    QCoro::Task<bool> markCallAsAnswered(std::string uuid);
    // Joins the call's audio room; fails when pin, token, endpoint or client name is not a text.
    QCoro::Task<void> onAnswerIncomingCall(Json data);
    // The system's incoming-call display; nothing on the desktop. Gives the uuid back.
    QCoro::Task<std::string> displayIncomingCall(Json data, std::string uuid,
                                                 std::optional<std::string> callerId,
                                                 std::optional<std::string> callerIdType,
                                                 std::optional<std::string> callerName);

    // --- Teardown and reconciliation (voip_call_teardown.cpp) ---
    struct EndOptions {
        bool awaitBackend = true;
        bool tearDownMedia = true;
    };
    // The ending steps shared by the end and the reject: "/endCall", the call's media, the shared record
    // marked ended. A failed "/endCall" that was waited for fails the operation after the other steps.
    QCoro::Task<std::string> endIncomingCall(std::string uuid, bool skipSharedTeardown, bool endOnBackend,
                                             EndOptions options);
    QCoro::Task<std::string> endIncomingCall(std::string uuid, bool skipSharedTeardown, bool endOnBackend) {
        return endIncomingCall(std::move(uuid), skipSharedTeardown, endOnBackend, EndOptions{});
    }
    // POST "/endCall" with the device id when there is one; failures go to the caller.
    QCoro::Task<void> endCallOnBackend(std::string uuid);
    // Asks the server for the call's status until it is final, forcing "/endCall" meanwhile.
    void scheduleCallEndReconciliation(const std::string& uuid);
    bool reconcilingCallEnd(const std::string& uuid) const { return callEndReconcilers_.count(uuid) > 0; }

    QCoro::Task<void> clear() { return clearStorage(); }

    CallCubit& callCubit() { return callCubit_; }
    // True when the call is over for the engine's work: a teardown runs or aborts, or the shared record names
    // another call or none.
    bool shouldAbortCallWork(const std::string& uuid) const;
    // Why work for this call stops now: the above, or the phase no longer carries it as connecting or in
    // call (a reject makes it idle at once). None while the work may go on.
    std::optional<std::string> callWorkStops(const std::string& uuid) const;
    // A teardown runs or the engine aborts call work.
    bool callTeardownRunning() const { return callTeardownInFlight_ || abortCallWork_; }

    // --- Per-call real-time channel ---
    // Subscribes the call's channel "chat:call:" + uuid on the engine's own client (made first when needed)
    // and reads it; again for the same call adds nothing. Failures to connect or subscribe are passed on.
    QCoro::Task<void> initializeCallEvents(std::string uuid);
    // Releases the call's channel.
    QCoro::Task<void> disposeCallEvents(std::string uuid);
    // Sign-out: disconnects and drops the engine's client with all its channels.
    void closeCallEvents();
    const CallEventChannels& callEvents() const { return callEvents_; }
    // --- end of the per-call real-time channel ---

protected:
    using Handler = std::function<QCoro::Task<void>(const VoipEvent&)>;

    // Registers the handler of event type E; an event without one is dropped.
    template <class E>
    void on(std::function<QCoro::Task<void>(E)> handler);

    // The gateway side rebuilds a live call after a network change.
    virtual QCoro::Task<void> reconnectCallFromScratch();
    // A ringing call is still current: reported to the server and its call channel opened.
    virtual QCoro::Task<void> reportRingingCall(std::string uuid);

    virtual QCoro::Task<void> onIncomingCall(event::IncomingCall event);
    virtual QCoro::Task<void> onAcceptCall(event::AcceptCall event);
    virtual QCoro::Task<void> onRejectCall(event::RejectCall event);
    virtual QCoro::Task<void> onCallConnected(event::CallConnected event);
    virtual QCoro::Task<void> onCallEnded(event::CallEnded event);

    core::LoggerRepository& logger() { return logger_; }
    const CallSeams& seams() const { return seams_; }
    bool signedIn() const { return isSignedIn_ && isSignedIn_(); }

private:
    void registerHandlers();
    bool shouldSkipIncomingFsi(const std::string& uuid) const;
    // The call an early accept or reject is kept for: the shared record's, else the phase's.
    std::optional<std::string> deferralTarget() const;
    void acknowledge(const std::string& uuid);
    void signalReadiness(const std::string& uuid);
    void applyDeferredAnswers(const std::string& uuid);
    QCoro::Task<void> finishAccept(const std::string& uuid, const AppCallData& call);
    // The accept of `uuid` stopped after its join had begun: whatever the join got is released.
    QCoro::Task<void> undoLateJoin(std::string uuid);
    QCoro::Task<void> rejectCleanup(std::string uuid);
    QCoro::Task<void> endingSteps(AppCallData call, event::CallEnded e);
    void resetAfterEnding(const std::string& uuid);
    QCoro::Task<void> endCallOnBackendInBackground(std::string uuid);
    QCoro::Task<void> releaseMedia(std::string uuid);
    QCoro::Task<void> waitForMediaRelease();
    QCoro::Task<void> relayReroute();
    void finishTeardown(const std::string& uuid);
    QCoro::Task<void> reconcileCallEndTick(std::string uuid);
    // By value: callers may pass a key of the maps it erases from.
    void disposeCallEndReconciler(std::string uuid);
    void cancelAllCallEndReconcilers();
    void onSharedRecord(const CallState& state);
    // Resumes once the server has answered the call's ringing report, if one is on its way; a call that
    // still rings unreported is not reported afterwards. The call's accept and end go to the server only
    // after this: a late report would put the server's record back to ringing.
    QCoro::Task<void> afterRingingReport(std::string uuid);
    void updateConnectionStatus(std::vector<ConnectionKind> kinds);
    QCoro::Task<void> applyConnectivityChange(std::vector<ConnectionKind> kinds);

    accounts::AuthCubit* auth_;
    core::AuthRepository& repository_;
    CallCubit& callCubit_;
    CallkeepWrapper& callkeep_;
    core::LoggerRepository& logger_;
    std::vector<std::pair<std::size_t, Handler>> handlers_;
    std::vector<platform::state::Subscription> recordListeners_;

    platform::system::NetworkReachability& connectivity_;
    std::optional<platform::state::Subscription> connectivitySubscription_;
    std::vector<ConnectionKind> lastConnectivity_{ConnectionKind::none};
    std::optional<std::vector<ConnectionKind>> pendingConnectivity_;
    QTimer connectivityDebounce_;
    bool initialConnectivityRecorded_ = false;

    // Call state machine and teardown.
    CallSeams seams_;
    std::function<bool()> isSignedIn_;
    std::function<QCoro::Task<bool>(std::string, Json)> relayCallAction_;
    std::chrono::milliseconds readinessRepeatDelay_;
    std::chrono::milliseconds reconcilePeriod_;
    std::chrono::milliseconds ringingReportWait_;
    std::optional<std::string> pendingAcceptForUUID_;
    std::optional<std::string> pendingRejectForUUID_;
    std::optional<std::string> acceptingCallUuid_;
    // The call whose ringing the server was told of (or whose accept or end it heard first): once a call, so
    // a later change of its record (the reject hiding the call screen, say) does not say "ringing" again
    // after the call ended.
    std::optional<std::string> ringingReportedFor_;
    // Settled once the server answered that call's ringing report.
    std::optional<platform::async::Completion<>> ringingReportAnswered_;
    bool callTeardownInFlight_ = false;
    bool abortCallWork_ = false;
    int mediaReleasesRunning_ = 0;
    std::optional<platform::async::Completion<>> mediaReleased_;
    std::map<std::string, std::unique_ptr<QTimer>> callEndReconcilers_;
    std::map<std::string, int> callEndReconcileAttempts_;
    std::map<std::string, std::string> callEndLastStatus_;
    QObject timerContext_;  // pending single shots end with the engine
    bool closed_ = false;

    // --- Per-call real-time channel ---
    void onCallPublication(const QString& channel, const QByteArray& data);
    QCoro::Task<void> handleCallPublication(QString channel, QByteArray data);
    QCoro::Task<void> onAcceptedElsewhere(std::optional<std::string> acceptedBy);
    void onRemoteControlRequest(const std::optional<std::string>& agentName, const std::string& callId);
    QCoro::Task<void> onRemoteControlCanceled(std::string callId, std::optional<std::string> reason);

    std::function<QString(const QString&)> translate_;
    CallEventChannels callEvents_{repository_, logger_, [this] { return signedIn(); },
                                  [this](const QString& channel, const QByteArray& data) {
                                      onCallPublication(channel, data);
                                  }};
    // --- end of the per-call real-time channel ---
    platform::async::Lifetime lifetime_;
};

namespace detail {
template <class E, class V>
struct VariantIndex;
template <class E, class... Ts>
struct VariantIndex<E, std::variant<Ts...>> {
    static constexpr std::size_t value = [] {
        std::size_t index = 0;
        ((std::is_same_v<E, Ts> ? false : (++index, true)) && ...);
        return index;
    }();
};
}  // namespace detail

template <class E>
void VoipCubit::on(std::function<QCoro::Task<void>(E)> handler) {
    handlers_.emplace_back(
        detail::VariantIndex<E, VoipEvent>::value,
        [handler = std::move(handler)](const VoipEvent& event) { return handler(std::get<E>(event)); });
}

}  // namespace tandrell::calls
