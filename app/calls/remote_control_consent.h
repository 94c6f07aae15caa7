#pragma once

#include <QCoro/QCoroTask>

#include <optional>
#include <string>

namespace tandrell::calls {

// The user's consent to remote control, as the call's own channel meets it: the agent asks, the agent
// withdraws. The flow behind it (dialog, accessibility wait) is given to the engine at creation.
class RemoteControlConsent {
public:
    virtual ~RemoteControlConsent() = default;

    // Asks the user whether `agent` may drive the desktop during call `callId`.
    virtual QCoro::Task<void> showRemoteControlRequestDialog(std::string agent, std::string callId) = 0;

    // The call whose consent dialog is open, and the call whose accessibility wait is pending.
    virtual std::optional<std::string> openDialogCallId() const = 0;
    virtual std::optional<std::string> accessibilityWaitCallId() const = 0;

    // Each forgets what is open and runs its cancel step; nothing when there is no step to run.
    virtual QCoro::Task<void> dismissDialog() = 0;
    virtual QCoro::Task<void> abortAccessibilityWait() = 0;

    // No consent flow: nothing opens and nothing is pending.
    static RemoteControlConsent& none();
};

}  // namespace tandrell::calls
