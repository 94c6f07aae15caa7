#pragma once

// The call's screen share: a video-room publisher on the call's gateway session, the desktop source the user
// picks, one active top layer whose cap and frame rate follow the measured outbound rate, and the text room
// that lives and dies with it.

#include "calls/app_call_data.h"
#include "calls/media/jsep_chain.h"
#include "calls/media/media_handle.h"
#include "calls/media/screen_quality_watcher.h"
#include "calls/media/screen_share_control.h"
#include "calls/media/screen_share_tier.h"
#include "platform/async/lifetime.h"
#include "platform/rtc/desktop_source.h"
#include "platform/rtc/desktop_source_enumerator.h"
#include "platform/rtc/media_devices.h"
#include "platform/rtc/stats_sampler.h"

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
class GatewayCallMedia;

struct ScreenShareOptions {
    static constexpr std::chrono::milliseconds kDisposalStepLimit{2000};

    // The user's choice of screen or window; none when cancelled. The source picker when empty.
    std::function<QCoro::Task<std::optional<platform::rtc::DesktopSource>>()> pickSource;
    // The capture of the chosen source; the desktop capture when empty.
    std::function<platform::rtc::MediaTrackPtr(const platform::rtc::DesktopSource&,
                                               const platform::rtc::VideoConstraints&)>
        capture;
    // Tells the server that remote control ended; nothing when empty.
    std::function<QCoro::Task<void>(std::string callId, std::string reason)> remoteControlEnded;
    // Ends the user's grant of remote control; nothing when empty.
    std::function<void()> clearGrant;
    // The share's text room; none when empty.
    std::shared_ptr<ScreenShareTextRoom> textRoom;
    std::chrono::milliseconds disposalStepLimit = kDisposalStepLimit;
    std::chrono::milliseconds sampleInterval = ScreenQualityWatcher::kSampleInterval;
    // The watcher's clock; the steady clock when empty.
    std::function<ScreenQualityWatcher::Clock::time_point()> now;
};

class ScreenShare : public ScreenShareControl {
    Q_OBJECT
public:
    using Options = ScreenShareOptions;
    using Clock = ScreenQualityWatcher::Clock;

    static constexpr const char* kStoppedReason = "screen_share_stopped";
    // What the capture asks of the source.
    static platform::rtc::VideoConstraints captureConstraints();
    // The three send encodings of the video track; only "h" is active.
    static std::vector<platform::rtc::RtpEncodingParameters> sendEncodings();

    ScreenShare(CallCubit& callCubit, core::LoggerRepository& logger, GatewayCallMedia& media,
                Options options = {});
    ~ScreenShare() override;

    bool isScreenSharing() const override;
    bool isScreenSharingLoading() const override;
    QCoro::Task<void> toggleScreenSharing(bool reconnect = false) override;
    QCoro::Task<StartOutcome> startScreenShare() override;
    QCoro::Task<void> stopScreenShare(std::string reason) override;
    QCoro::Task<void> disposeScreenShare(bool reconnect = false) override;
    // A rebuild of the call's gateway side disposes a running share to start it again: until the restart
    // ends, the share counts as restarting, not stopped, so remote control goes on. A restart that does not
    // come (abandoned, cancelled, failed) ends the share for good: stopped, and the server told.
    void beginRestart();
    QCoro::Task<void> abandonRestart();
    bool restarting() const { return restartCallId_.has_value(); }

    struct Start {
        std::string callId;
        std::string pin;
        std::string clientName;
        std::string endpoint;
        std::string token;
    };
    QCoro::Task<StartOutcome> setupScreenShare(Start start);
    QCoro::Task<void> applyScreenShareEncoding(ScreenShareTier tier);
    // Each snapshot of the outbound video statistics.
    QCoro::Task<void> onQualitySnapshot(platform::rtc::BitrateSnapshot snapshot);

    // The publisher's handle; null while no share runs.
    MediaHandle* screenShareHandle() const { return handle_.get(); }
    ScreenShareTier tier() const { return tier_; }
    const ScreenQualityWatcher& watcher() const { return watcher_; }
    // The call whose screen is shared; empty while none is.
    const std::string& shareCallId() const { return callId_; }

Q_SIGNALS:
    void screenShareHandleChanged();

private:
    QCoro::Task<StartOutcome> toggle(bool reconnect);
    // The start's steps; setupScreenShare clears up after a failure of any of them.
    QCoro::Task<StartOutcome> publishScreen(Start start);
    QCoro::Task<StartOutcome> restart(Start start);
    QCoro::Task<void> stop(std::string reason, std::string recordId);
    // The grant ends and the server hears that remote control ended.
    QCoro::Task<void> endRemoteControl(std::string reason, std::string callId);
    QCoro::Task<void> finishRestart(bool restarted);
    QCoro::Task<void> attachVideoRoom();
    void listenToVideoRoom();
    struct Capture {
        platform::rtc::MediaTrackPtr track;
        bool cancelled = false;
        std::string error;
    };
    QCoro::Task<Capture> captureDesktop();
    void onVideoEvent(const platform::gateway::PluginEvent& event);
    QCoro::Task<void> offerAfterJoined();
    void appendRemoteJsep(platform::gateway::Jsep jsep);
    QCoro::Task<void> applyRemoteJsep(platform::gateway::Jsep jsep);
    void onRenegotiationNeeded();
    QCoro::Task<void> renegotiate();
    // Sends the share's offer with a configure request; `step` names it in the logs, `failure` leads the
    // error line when it fails.
    QCoro::Task<void> sendOffer(const char* step, std::string failure);
    void startScreenQualityWatcher();
    void stopScreenQualityWatcher();
    QCoro::Task<void> releaseHandle(bool reconnect);
    void publish(std::optional<bool> sharing, bool loading);
    Clock::time_point now() const;
    void log(const std::string& line) const;

    CallCubit& callCubit_;
    core::LoggerRepository& logger_;
    GatewayCallMedia& media_;
    Options options_;
    std::unique_ptr<MediaHandle> handle_;
    ScreenShareTier tier_ = ScreenShareTier::t3HighMid;
    Clock::time_point lastTierChange_;
    ScreenQualityWatcher watcher_;
    std::unique_ptr<platform::rtc::StatsSampler> sampler_;
    bool renegotiating_ = false;
    JsepChain jsepChain_;
    bool disposeInFlight_ = false;
    // The publisher's join was confirmed: renegotiation may start.
    bool joined_ = false;
    std::string callId_;
    // The call whose share is being started again.
    std::optional<std::string> restartCallId_;
    platform::async::Lifetime lifetime_;
};

}  // namespace tandrell::calls
