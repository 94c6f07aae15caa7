#pragma once

#include "calls/app_call_data.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <string>

namespace tandrell::calls {

// What the call engine needs of the gateway side. Media belong to one call: every operation names it.
class CallMedia {
public:
    struct AudioBridgeJoin {
        std::string uuid;
        std::string pin;
        std::string clientName;
        std::string endpoint;
        std::string token;
    };

    virtual ~CallMedia() = default;
    // Joins the call's audio room; a failure goes to the caller.
    virtual QCoro::Task<void> setupAudioBridge(AudioBridgeJoin join) = 0;
    // Stops sending the call's microphone and screen at once, without waiting for anything; the ordered
    // release follows later. Nothing for another call's media.
    virtual void stopSending(std::string uuid) = 0;
    // Releases the call's audio room; never fails.
    virtual QCoro::Task<void> disposeAudioBridge(std::string uuid) = 0;
    // Stops the call's screen share; a failure goes to the caller.
    virtual QCoro::Task<void> disposeScreenShare(std::string uuid) = 0;
    // Rebuilds a live call after a network change; nothing without one.
    virtual QCoro::Task<void> reconnectCallFromScratch() = 0;
};

// Toast, ringtone, incoming-call dialog and notices.
class CallAlerts {
public:
    virtual ~CallAlerts() = default;
    // Window forward, ringtone looping, toast shown.
    virtual QCoro::Task<void> showIncomingCallNotification(std::string uuid, std::string callerName) = 0;
    // Toast removed, ringtone stopped.
    virtual QCoro::Task<void> dismissIncomingCallNotification() = 0;
    virtual QCoro::Task<void> showIncomingCallDesktopDialog(AppCallData call) = 0;
    virtual QCoro::Task<void> dismissIncomingCallDesktopDialog() = 0;
    // An error notice with the translation of `key`.
    virtual void showErrorNotice(std::string key) = 0;
};

// The user's consent to remote control: the request dialog, the accessibility wait and the grant. The call's
// own channel asks and withdraws; the teardown clears the grant.
class CallConsent {
public:
    virtual ~CallConsent() = default;
    // Asks the user whether `agentName` may drive the desktop during call `callId`.
    virtual QCoro::Task<void> showRemoteControlRequestDialog(std::string agentName, std::string callId) = 0;
    // The call of the open request dialog and of the pending accessibility wait, if any.
    virtual std::optional<std::string> openDialogCallId() const = 0;
    virtual std::optional<std::string> accessibilityWaitCallId() const = 0;
    // Each forgets what is open and runs its cancel step; nothing when there is no step to run.
    virtual QCoro::Task<void> dismissDialog() = 0;
    virtual QCoro::Task<void> abortAccessibilityWait() = 0;
    // The user's grant of remote control ends.
    virtual void clearGrant() = 0;
    // The engine closes: an open dialog is dismissed and a pending wait aborted, failures logged.
    virtual void close() = 0;
};

// The application's router as the call engine sees it.
class CallRouter {
public:
    virtual ~CallRouter() = default;
    // The current location, or none before the router is set up.
    virtual std::optional<std::string> location() const = 0;
    virtual void go(std::string path) = 0;
};

// The seams the engine is created with; an absent one does nothing (the desktop's headless default).
struct CallSeams {
    std::shared_ptr<CallMedia> media;
    std::shared_ptr<CallAlerts> alerts;
    std::shared_ptr<CallConsent> consent;
    std::shared_ptr<CallRouter> router;

    // Each absent seam replaced by one without effect.
    CallSeams withDefaults() const;
};

}  // namespace tandrell::calls
