#pragma once

// The call's media over the gateway: one session per call, the audio room on it, and its ordered,
// time-bounded disposal. Runs behind the engine's media seam; the engine is attached after both exist.

#include "calls/call_seams.h"
#include "calls/media/jsep_chain.h"
#include "calls/media/media_handle.h"
#include "calls/media/screen_share.h"
#include "platform/async/completion.h"
#include "platform/async/lifetime.h"
#include "platform/gateway/gateway_client.h"
#include "platform/gateway/gateway_session.h"
#include "platform/rtc/media_track.h"
#include "platform/rtc/rtc_types.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tandrell::core {
class LoggerRepository;
}  // namespace tandrell::core

namespace tandrell::calls {

class CallCubit;
class VoipCubit;

struct GatewayCallMediaOptions {
    static constexpr std::chrono::milliseconds kTransactionTimeout{60000};
    static constexpr std::chrono::milliseconds kKeepAliveInterval{50000};
    // Each of the audio room's two disposal steps.
    static constexpr std::chrono::milliseconds kAudioDisposalStepLimit{3000};
    // Between the release and the rebuild of a call's gateway side.
    static constexpr std::chrono::milliseconds kReconnectDelay{2000};
    // How long a rebuilt call that was sharing waits for its audio room before it shares again.
    static constexpr std::chrono::milliseconds kShareRestartWait{15000};

    // Peer connections of the call: the product passes no ICE servers.
    platform::rtc::RtcConfiguration rtc;
    // The microphone; the system's default when empty.
    std::function<platform::rtc::MediaTrackPtr()> microphone;
    std::chrono::milliseconds transactionTimeout = kTransactionTimeout;
    std::chrono::milliseconds keepAliveInterval = kKeepAliveInterval;
    std::chrono::milliseconds audioDisposalStepLimit = kAudioDisposalStepLimit;
    std::chrono::milliseconds reconnectDelay = kReconnectDelay;
    std::chrono::milliseconds shareRestartWait = kShareRestartWait;
    // The screen share on the call's session.
    ScreenShareOptions screen;
};

class GatewayCallMedia : public QObject, public CallMedia {
    Q_OBJECT
public:
    using Options = GatewayCallMediaOptions;

    GatewayCallMedia(CallCubit& callCubit, core::LoggerRepository& logger, Options options = {});
    ~GatewayCallMedia() override;

    // The engine whose phase and teardown flags guard the work, and whose state gets the room's media.
    void attachEngine(VoipCubit* engine) { engine_ = engine; }
    VoipCubit* engine() const { return engine_; }
    const platform::rtc::RtcConfiguration& rtcConfiguration() const { return options_.rtc; }
    // The call's screen share on this session.
    ScreenShare& screenShare() const { return *screen_; }

    // --- the media seam ---
    QCoro::Task<void> setupAudioBridge(AudioBridgeJoin join) override;
    void stopSending(std::string uuid) override;
    QCoro::Task<void> disposeAudioBridge(std::string uuid) override;
    QCoro::Task<void> disposeScreenShare(std::string uuid) override;
    QCoro::Task<void> reconnectCallFromScratch() override;

    // Creates the client (none yet) and then the session (none yet).
    QCoro::Task<void> initializeJanus(std::string token, std::string endpoint);
    // Renegotiates with the room's mute flag; without an audio room nothing changes. Muted audio is not sent.
    QCoro::Task<void> muteCall(std::string callId, bool muted);
    // Stores the flag only.
    QCoro::Task<void> toggleSpeaker(std::string callId, bool speakerOn);
    // Swaps the connection's microphone for a fresh capture; never fails.
    QCoro::Task<void> refreshMicrophone(platform::rtc::PeerConnection* connection);
    // Disposes the session (nothing is sent) and forgets session and client.
    void disposeJanus();

    platform::gateway::GatewaySession* gatewaySession() const { return session_; }
    // The audio room's handle with its connection; null between calls.
    MediaHandle* audioBridgeHandle() const { return audio_.get(); }
    bool audioBridgeJoined() const { return audioJoined_; }
    // The call whose media these are; empty between calls.
    const std::string& mediaCallId() const { return callId_; }

Q_SIGNALS:
    // The audio room's handle came or went.
    void audioBridgeHandleChanged();

private:
    QCoro::Task<void> setupAudioBridgeInternal(AudioBridgeJoin join);
    QCoro::Task<void> attachAudioBridge();
    void listenToAudioBridge();
    void onAudioEvent(const platform::gateway::PluginEvent& event);
    QCoro::Task<void> answerJoined(platform::gateway::audiobridge::Joined joined);
    void putParticipants(const std::vector<platform::gateway::audiobridge::Participant>& participants);
    void onTalking(const platform::gateway::audiobridge::Talking& talking);
    void onLeaving(const platform::gateway::audiobridge::Leaving& leaving);
    void appendRemoteJsep(platform::gateway::Jsep jsep);
    QCoro::Task<void> applyRemoteJsep(platform::gateway::Jsep jsep);
    void onRenegotiationNeeded();
    void onRemoteTrack(platform::rtc::RemoteTrack* track);
    void attachAudioBridgePeerConnectionWatcher();
    void onAudioConnectionState(platform::rtc::PeerConnectionState state);
    // The far end vanished: a lost session, socket or gateway hang-up counts as a failed connection.
    void onAudioSideLost(const std::string& why);
    // Queued after a failure: a teardown from inside the stack's own callbacks would deadlock.
    void handleAudioFailure();
    QCoro::Task<void> reconnectFromWatcher();
    QCoro::Task<void> reconnectOnce();
    // Releases the call's gateway side and joins again; a call that was sharing shares again.
    QCoro::Task<void> rebuild(bool sharing);
    QCoro::Task<void> releaseAudioBridge();
    // Completes once the audio room is connected; fails at once without an audio room and as soon as the
    // media are released or destroyed, so no wait outlives the call's media.
    QCoro::Task<void> audioBridgeConnected();
    void setAudioBridgeConnected(bool connected);
    void endAudioBridgeConnectedWait(std::exception_ptr why);
    void log(const std::string& line) const;
    platform::rtc::MediaTrackPtr captureMicrophone() const;
    std::optional<AppCallData> ongoingCall() const;

    CallCubit& callCubit_;
    core::LoggerRepository& logger_;
    Options options_;
    VoipCubit* engine_ = nullptr;

    std::unique_ptr<platform::gateway::GatewayClient> client_;
    QPointer<platform::gateway::GatewaySession> session_;
    std::unique_ptr<MediaHandle> audio_;
    std::string callId_;
    bool audioJoined_ = false;
    bool audioRenegotiating_ = false;
    std::optional<platform::async::Completion<>> audioSetup_;
    // Settled when the audio room connects or its media go.
    std::optional<platform::async::Completion<>> audioConnected_;
    JsepChain audioJsepChain_;
    bool audioReconnectInFlight_ = false;
    // A rebuild runs; a request meanwhile asks for one more.
    bool reconnectRunning_ = false;
    bool reconnectAgain_ = false;
    std::optional<platform::async::Completion<>> reconnectDone_;
    std::unique_ptr<ScreenShare> screen_;
    platform::async::Lifetime lifetime_;
};

}  // namespace tandrell::calls
