#pragma once

#include "calls/call_cubit.h"
#include "calls/call_event_channels.h"
#include "calls/callkeep_wrapper.h"
#include "calls/connectivity_query.h"
#include "calls/remote_control_consent.h"
#include "calls/voip_event.h"
#include "calls/voip_state.h"
#include "platform/async/lifetime.h"
#include "platform/state/persisted_state_holder.h"

#include <QCoro/QCoroTask>
#include <QTimer>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tandrell::accounts {
class AuthCubit;
}  // namespace tandrell::accounts

namespace tandrell::calls {

inline constexpr std::chrono::milliseconds kConnectivityQuietPeriod{800};

struct VoipCubitOptions {
    // The system's query when null.
    platform::system::NetworkReachability* connectivity = nullptr;
    std::chrono::milliseconds connectivityQuietPeriod = kConnectivityQuietPeriod;
    std::shared_ptr<platform::state::HydratedStorage> storage;

    // --- Per-call real-time channel ---
    // No consent flow when null.
    RemoteControlConsent* consent = nullptr;
    // Translation of a key without a view; the key itself when not set.
    std::function<QString(const QString&)> translate;
    // --- end of the per-call real-time channel ---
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

    QCoro::Task<void> clear() { return clearStorage(); }

    CallCubit& callCubit() { return callCubit_; }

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

private:
    void registerHandlers();
    void onSharedRecord(const CallState& state);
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

    // --- Per-call real-time channel ---
    bool signedIn() const;
    void onCallPublication(const QString& channel, const QByteArray& data);
    QCoro::Task<void> handleCallPublication(QString channel, QByteArray data);
    QCoro::Task<void> onAcceptedElsewhere(std::optional<std::string> acceptedBy);
    void onRemoteControlRequest(const std::optional<std::string>& agentName, const std::string& callId);
    QCoro::Task<void> onRemoteControlCanceled(std::string callId, std::optional<std::string> reason);

    RemoteControlConsent& consent_;
    std::function<QString(const QString&)> translate_;
    CallEventChannels callEvents_{
        repository_, logger_, [this] { return signedIn(); },
        [this](const QString& channel, const QByteArray& data) { onCallPublication(channel, data); }};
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
