#pragma once

// What the call view, the floating bubble and the remote-control consent use of the screen share, and the
// text-room step that every share start and stop runs.

#include "platform/rtc/rtc_types.h"

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <string>

namespace platform::gateway {
class GatewaySession;
}  // namespace platform::gateway

namespace tandrell::calls {

class ScreenShareControl : public QObject {
    Q_OBJECT
public:
    // How a start ended: published; the user cancelled the picker (or the capture gave nothing); the capture
    // was refused or failed; refused because the call is not ready. Anything else fails the start.
    enum class StartOutcome { Started, Cancelled, Failed, Blocked };

    using QObject::QObject;

    // The ongoing call's record says its screen is published.
    virtual bool isScreenSharing() const = 0;
    // A start is under way (the picker may be open).
    virtual bool isScreenSharingLoading() const = 0;

    // The views' one entry point: starts (through the picker), restarts (`reconnect`) or stops the share;
    // blocked while the call is not connected with its audio room. Fails with the start's error.
    virtual QCoro::Task<void> toggleScreenSharing(bool reconnect = false) = 0;
    // Starts a share when none runs and tells how the start ended; fails with the start's error (the gateway
    // refused the share's rooms, the publisher join failed, ...).
    virtual QCoro::Task<StartOutcome> startScreenShare() = 0;
    // Stops a running share, ends the remote-control grant and tells the server that remote control ended
    // with `reason`; nothing when no share runs.
    virtual QCoro::Task<void> stopScreenShare(std::string reason) = 0;
    // Releases the share's media and rooms; never fails. With `reconnect` the local capture is kept.
    virtual QCoro::Task<void> disposeScreenShare(bool reconnect = false) = 0;

Q_SIGNALS:
    // A share that had been published ended, for whatever reason.
    void screenShareStopped();
};

// The text room that carries the agent's remote-control commands: set up with every share start (before the
// capture), disposed with every stop. Neither step fails.
class ScreenShareTextRoom {
public:
    struct Setup {
        QPointer<platform::gateway::GatewaySession> session;
        // Peer connections of the call.
        platform::rtc::RtcConfiguration rtc;
        std::string callId;
        std::string pin;
    };

    virtual ~ScreenShareTextRoom() = default;
    virtual QCoro::Task<void> setupTextRoom(Setup setup) = 0;
    virtual QCoro::Task<void> disposeTextRoom() = 0;
};

// No text room: the share runs without remote control.
class InertScreenShareTextRoom : public ScreenShareTextRoom {
public:
    QCoro::Task<void> setupTextRoom(Setup) override { co_return; }
    QCoro::Task<void> disposeTextRoom() override { co_return; }
};

}  // namespace tandrell::calls
