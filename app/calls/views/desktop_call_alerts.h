/*
 * Gathers the desktop's ways of announcing a call behind the one interface the call engine uses,
 * so that the engine needs to know neither windows nor dialogs.
 */
#pragma once

#include "calls/call_seams.h"
#include "calls/views/incoming_call_dialog_presenter.h"
#include "calls/views/incoming_call_notifier.h"

#include <functional>

namespace tandrell::calls {

// The call engine's alerts on the desktop: the notifier (window, ringtone, toast), the incoming-call dialog
// and error notices.
class DesktopCallAlerts : public CallAlerts {
public:
    // The view services come as a function, which lets the dialog obtain them later than this
    // construction. The notice function may be empty.
    DesktopCallAlerts(core::LoggerRepository& logger, IncomingCallNotifier::Options notifier,
                      std::function<CallViewServices()> views,
                      std::function<void(std::string key)> errorNotice);

    QCoro::Task<void> showIncomingCallNotification(std::string uuid, std::string callerName) override;
    QCoro::Task<void> dismissIncomingCallNotification() override;
    QCoro::Task<void> showIncomingCallDesktopDialog(AppCallData call) override;
    QCoro::Task<void> dismissIncomingCallDesktopDialog() override;
    void showErrorNotice(std::string key) override;

    // Both parts can be inspected from outside but are changed only through the overrides above.
    const IncomingCallNotifier& notifier() const { return notifier_; }
    const IncomingCallDialogPresenter& dialog() const { return dialog_; }

private:
    IncomingCallNotifier notifier_;
    IncomingCallDialogPresenter dialog_;
    // Receives a key, not a finished text.
    std::function<void(std::string)> errorNotice_;
};

}  // namespace tandrell::calls
