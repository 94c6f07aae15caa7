#pragma once

// The user's consent to remote control: the agent's request in a dialog, the share started when needed, the
// grant, its end, and every outcome reported to the server.

#include "calls/call_seams.h"
#include "calls/control/accessibility_permission_wait.h"
#include "platform/async/lifetime.h"
#include "platform/ui/navigator_key.h"

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace tandrell::core {
class AuthRepository;
class LoggerRepository;
}  // namespace tandrell::core

namespace tandrell::veltrac {
class Veltrac;
}  // namespace tandrell::veltrac

namespace tandrell::calls {

class CallCubit;
class RemoteControlGrant;
class ScreenShareControl;

struct RemoteControlConsentOptions {
    static constexpr int kUiAttempts = 30;
    static constexpr std::chrono::milliseconds kUiRetryDelay{100};
    static constexpr std::chrono::milliseconds kFrameWaitLimit{500};

    std::shared_ptr<platform::ui::NavigatorKey> navigator = platform::ui::NavigatorKey::root();
    int uiAttempts = kUiAttempts;
    std::chrono::milliseconds uiRetryDelay = kUiRetryDelay;
    std::chrono::milliseconds frameWaitLimit = kFrameWaitLimit;
    // Platforms whose input control needs a separate permission; neither Windows nor Linux does.
    static constexpr bool kPlatformNeedsInputPermission = false;

    bool needsInputPermission = kPlatformNeedsInputPermission;
    // Where it is needed: the remote-input facade that checks and requests it, the disclosure shown first
    // (true when the user accepted; the disclosure screen when empty) and the wait for the permission.
    veltrac::Veltrac* inputFacade = nullptr;
    std::function<QCoro::Task<bool>(QWidget* context)> showDisclosure;
    AccessibilityPermissionWaitOptions accessibilityWait;
    // The engine's call in progress (connecting or in call), none otherwise.
    std::function<std::optional<std::string>()> liveCallId;
};

class RemoteControlConsent : public QObject, public CallConsent {
    Q_OBJECT
public:
    using Options = RemoteControlConsentOptions;

    static constexpr const char* kClientUiUnavailable = "client_ui_unavailable";
    static constexpr const char* kSharePermissionDenied = "screen_share_permission_denied";
    static constexpr const char* kStoppedFromForeground = "stopped_from_foreground_notification";

    RemoteControlConsent(core::AuthRepository& repository, CallCubit& callCubit, RemoteControlGrant& grant,
                         ScreenShareControl& share, core::LoggerRepository& logger, Options options = {});
    ~RemoteControlConsent() override;

    // --- the engine's consent seam ---
    QCoro::Task<void> showRemoteControlRequestDialog(std::string agentName, std::string callId) override;
    std::optional<std::string> openDialogCallId() const override { return pendingConsentCallId_; }
    std::optional<std::string> accessibilityWaitCallId() const override { return accessibilityWaitCallId_; }
    QCoro::Task<void> dismissDialog() override;
    QCoro::Task<void> abortAccessibilityWait() override;
    void clearGrant() override;
    void close() override;

    // Ends remote control from outside the call view: share and text room gone, the grant cleared, the
    // server told. A second stop while one runs is ignored.
    QCoro::Task<void> stopRemoteAccess(std::string reason);

    bool granted() const;

Q_SIGNALS:
    // The grant began or ended.
    void grantChanged(bool granted);

private:
    QCoro::Task<QWidget*> waitForContext();
    QCoro::Task<void> waitForNextFrame(QWidget* context);
    QCoro::Task<std::optional<bool>> askUser(QWidget* context, std::string agentName);
    QCoro::Task<void> proceed(std::string callId, QPointer<QWidget> context);
    QCoro::Task<bool> passInputPermission(std::string callId, QPointer<QWidget> context);
    QCoro::Task<bool> waitForAccessibilityPermission(std::string callId, veltrac::Veltrac& facade);
    QCoro::Task<void> reject(std::string callId, std::optional<std::string> reason, std::string failureLine);
    std::optional<AppCallData> ongoingCall() const;
    bool mounted(const QWidget* context) const;

    core::AuthRepository& repository_;
    CallCubit& callCubit_;
    RemoteControlGrant& grant_;
    ScreenShareControl& share_;
    core::LoggerRepository& logger_;
    Options options_;
    std::optional<std::string> pendingConsentCallId_;
    std::function<void()> dismissConsentDialog_;
    std::optional<std::string> accessibilityWaitCallId_;
    std::function<void()> abortAccessibilityWait_;
    std::unique_ptr<AccessibilityPermissionWait> accessibilityWait_;
    bool stopRemoteAccessInFlight_ = false;
    platform::async::Lifetime lifetime_;
};

}  // namespace tandrell::calls
