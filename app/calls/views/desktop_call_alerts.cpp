/*
 * Passes the call engine's alerts on to the notifier, the incoming-call dialog or the notice
 * function, and keeps no call state itself.
 */
#include "calls/views/desktop_call_alerts.h"

namespace tandrell::calls {

DesktopCallAlerts::DesktopCallAlerts(core::LoggerRepository& logger, IncomingCallNotifier::Options notifier,
                                     std::function<CallViewServices()> views,
                                     std::function<void(std::string key)> errorNotice)
    : notifier_(logger, std::move(notifier)),
      dialog_(std::move(views)),
      errorNotice_(std::move(errorNotice)) {}

// The notifier's own task is returned, so awaiting it awaits the notifier's work directly.
QCoro::Task<void> DesktopCallAlerts::showIncomingCallNotification(std::string uuid, std::string callerName) {
    return notifier_.showIncomingCallNotification(std::move(uuid), std::move(callerName));
}

QCoro::Task<void> DesktopCallAlerts::dismissIncomingCallNotification() {
    return notifier_.dismissIncomingCallNotification();
}

QCoro::Task<void> DesktopCallAlerts::showIncomingCallDesktopDialog(AppCallData call) {
    return dialog_.showIncomingCallDesktopDialog(std::move(call));
}

QCoro::Task<void> DesktopCallAlerts::dismissIncomingCallDesktopDialog() {
    // Dismissing the dialog is an ordinary call with no task to wait for; co_return only wraps it
    // in the task that the interface requires.
    dialog_.dismissIncomingCallDesktopDialog();
    co_return;
}

void DesktopCallAlerts::showErrorNotice(std::string key) {
    // Without a notice function the key is dropped silently.
    if (errorNotice_) {
        errorNotice_(std::move(key));
    }
}

}  // namespace tandrell::calls
