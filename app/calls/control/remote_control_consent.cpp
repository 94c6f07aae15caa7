/*
 * Takes an agent's request for remote control from dialog to grant.
 * showRemoteControlRequestDialog() waits for a usable window and asks the user; on yes, proceed()
 * starts the share, passes the input permission where one is needed, stores the grant and tells
 * the server. Refusals by the user go out through reject(). An id in pendingConsentCallId_ that is
 * already cleared when the dialog returns means a dismissal from outside, and no rejection is
 * sent. Coroutines that use members after suspending check a lifetime token first.
 */
#include "calls/control/remote_control_consent.h"

#include "calls/call_cubit.h"
#include "calls/control/remote_control_grant.h"
#include "calls/control/remote_control_request_dialog.h"
#include "calls/engine_line.h"
#include "calls/media/screen_share_control.h"
#include "core/api/auth_repository.h"
#include "core/logging/logger_repository.h"
#include "platform/async/completion.h"
#include "platform/async/spawn.h"
#include "platform/ui/frame_hooks.h"
#include "platform/ui/router.h"
#include "remote_control/accessibility_disclosure_screen.h"
#include "shell/theme/app_colors_context.h"
#include "veltrac/veltrac.h"

#include <QTimer>
#include <QtWidgets/QWidget>

#include <QCoro/QCoroTimer>

#include <exception>
#include <stdexcept>

namespace tandrell::calls {

using platform::ui::Router;

RemoteControlConsent::RemoteControlConsent(core::AuthRepository& repository, CallCubit& callCubit,
                                           RemoteControlGrant& grant, ScreenShareControl& share,
                                           core::LoggerRepository& logger, Options options)
    : repository_(repository),
      callCubit_(callCubit),
      grant_(grant),
      share_(share),
      logger_(logger),
      options_(std::move(options)) {
    // The false side of grantChanged comes from the grant's own signal, so an end that starts
    // elsewhere is reported too; proceed() emits the true side.
    connect(&grant_, &RemoteControlGrant::revoked, this, [this] { Q_EMIT grantChanged(false); });
    // Whatever stops the share ends the grant with it.
    connect(&share_, &ScreenShareControl::screenShareStopped, this, [this] { grant_.clear(); });
}

RemoteControlConsent::~RemoteControlConsent() {
    // Ended before the members go: destroying accessibilityWait_ fails its pending wait with
    // OwnerGone, and the handler in proceed() then finds the owner gone and returns.
    lifetime_.end();
}

bool RemoteControlConsent::granted() const {
    return grant_.callId().has_value();
}

std::optional<AppCallData> RemoteControlConsent::ongoingCall() const {
    return callCubit_.state().ongoingCall;
}

bool RemoteControlConsent::mounted(const QWidget* context) const {
    return context != nullptr && Router::of(context) != nullptr;
}

// Looks for a window with a router up to uiAttempts times. The defaults, 30 tries with 100 ms
// after each, give up with null after about 3 seconds; a missing navigator takes the same path.
QCoro::Task<QWidget*> RemoteControlConsent::waitForContext() {
    auto alive = lifetime_.token();
    for (int attempt = 0; attempt < options_.uiAttempts; ++attempt) {
        QWidget* context = options_.navigator ? options_.navigator->currentContext() : nullptr;
        if (mounted(context)) {
            co_return context;
        }
        co_await QCoro::sleepFor(options_.uiRetryDelay);
        if (!alive) {
            throw platform::async::OwnerGone("consent flow closed");
        }
    }
    co_return nullptr;
}

// Completes on the next frame or after frameWaitLimit, 500 ms by default, so a window that draws
// nothing cannot hold the dialog back. The frame callback may run after this coroutine has ended
// on the limit, which is why it holds its own copy of drawn.
QCoro::Task<void> RemoteControlConsent::waitForNextFrame(QWidget* context) {
    platform::async::Completion<> drawn;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [drawn]() mutable { drawn.succeed(); });
    limit.start(options_.frameWaitLimit);
    platform::ui::FrameHooks::afterNextFrame(context, [drawn]() mutable { drawn.succeed(); });
    co_await drawn.wait();
}

QCoro::Task<void> RemoteControlConsent::showRemoteControlRequestDialog(std::string agentName,
                                                                       std::string callId) {
    auto alive = lifetime_.token();
    if (pendingConsentCallId_) {
        logger_.info("Remote-control request for " + callId + " ignored: the dialog for " +
                     *pendingConsentCallId_ + " is open");
        co_return;
    }
    // Held as a QPointer, so a window destroyed during one of the awaits below reads as null and
    // mounted() turns false.
    QPointer<QWidget> context = co_await waitForContext();
    if (alive.gone("consent context")) {
        co_return;
    }
    if (!context) {
        logger_.error(
            "No navigator context available for remote control dialog after retrying — auto-rejecting so the "
            "agent "
            "gets feedback");
        co_await reject(callId, kClientUiUnavailable, "Failed to reject after navigator missing: ");
        co_return;
    }
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (alive.gone("consent delay") || !mounted(context)) {
        co_return;
    }
    co_await waitForNextFrame(context);
    if (alive.gone("consent frame") || !mounted(context)) {
        co_return;
    }
    pendingConsentCallId_ = callId;
    const std::optional<bool> answer = co_await askUser(context, std::move(agentName));
    if (alive.gone("consent dialog")) {
        co_return;
    }
    // dismissDialog() empties the id before it closes the dialog with false, so an empty id here
    // tells that closing apart from the user's own no. For call "c1", a user's no leaves "c1" and
    // is rejected below; a dismissal leaves nothing and sends nothing.
    const std::optional<std::string> taken = pendingConsentCallId_;
    pendingConsentCallId_.reset();
    dismissConsentDialog_ = nullptr;
    if (!taken) {
        logger_.info("Remote-control dialog for " + callId +
                     " closed by agent cancel; not sending rejectRemoteControl (agent already canceled)");
        co_return;
    }
    // An empty answer, from a dialog closed without a bool, differs from true as well and counts
    // as a refusal.
    if (answer != true) {
        // A refusal also ends a grant that this same call already had; a grant of another call
        // stays.
        if (grant_.callId() == callId) {
            grant_.clear();
        }
        co_await reject(callId, std::nullopt, "Failed to send rejectRemoteControl: ");
        co_return;
    }
    co_await proceed(callId, context);
}

// Shows the dialog and turns its result into yes, no or nothing. The builder also sets
// dismissConsentDialog_, since the key needed to close this very dialog comes with the handle it
// receives.
QCoro::Task<std::optional<bool>> RemoteControlConsent::askUser(QWidget* context, std::string agentName) {
    auto alive = lifetime_.token();
    QPointer<Router> router = Router::of(context);
    const shell::AppTheme theme = shell::AppColorsContext::themeOrLight(context);
    const QString agent = QString::fromStdString(agentName);
    QCoro::Task<Router::Result> showing = router->showDialog(
        [this, alive, router, agent, theme](const platform::ui::DialogHandle& handle) -> QWidget* {
            if (alive) {
                const std::uint64_t key = handle.key();
                dismissConsentDialog_ = [router, key] {
                    if (router) {
                        router->close(key, QVariant(false));
                    }
                };
            }
            return new RemoteControlRequestDialog(agent, handle, theme);
        },
        RemoteControlRequestDialog::options(theme));
    const Router::Result result = co_await showing;
    if (!result || result->typeId() != QMetaType::Bool) {
        co_return std::nullopt;
    }
    co_return result->toBool();
}

// Runs after the user's yes. The share has to be running before the grant is stored, because a
// stopped share clears the grant.
QCoro::Task<void> RemoteControlConsent::proceed(std::string callId, QPointer<QWidget> context) {
    auto alive = lifetime_.token();
    std::exception_ptr failure;
    try {
        std::optional<AppCallData> call = ongoingCall();
        if (call && !share_.isScreenSharing()) {
            co_await share_.startScreenShare();
            if (alive.gone("consent share start")) {
                co_return;
            }
        }
        // Read again, as the call may have ended while the share was starting.
        call = ongoingCall();
        if (!call || !share_.isScreenSharing()) {
            logger_.info("Screen share permission denied, rejecting remote control");
            co_await reject(callId, kSharePermissionDenied, "Failed to send rejectRemoteControl: ");
            co_return;
        }
        if (options_.needsInputPermission) {
            const bool passed = co_await passInputPermission(callId, context);
            if (alive.gone("consent input permission") || !passed) {
                co_return;
            }
        }
        // Stored before the server is told, so the grant is in place when the agent learns of it.
        // If that report throws, the handler below clears the grant and rejects instead.
        grant_.grant(callId);
        Q_EMIT grantChanged(true);
        co_await repository_.remoteControlAccessGranted(callId);
        co_return;
    } catch (...) {
        // Only kept here: co_await is not allowed inside a catch handler, and the rejection below
        // has to be awaited.
        failure = std::current_exception();
    }
    if (alive.gone("consent proceed")) {
        co_return;
    }
    logger_.error("Remote control setup failed: " + failureText(failure));
    grant_.clear();
    co_await reject(callId, std::nullopt, "Failed to send rejectRemoteControl after error: ");
}

// Returns true once the input permission is there. After a false, proceed() returns without a
// rejection of its own, as a refusal has already been reported here.
QCoro::Task<bool> RemoteControlConsent::passInputPermission(std::string callId, QPointer<QWidget> context) {
    auto alive = lifetime_.token();
    if (options_.inputFacade == nullptr) {
        throw std::logic_error("no remote-input facade to ask for the input permission");
    }
    veltrac::Veltrac& facade = *options_.inputFacade;
    QCoro::Task<bool> checking = facade.isPermissionGranted();
    const bool granted = co_await checking;
    if (alive.gone("permission check")) {
        co_return false;
    }
    if (granted) {
        co_return true;
    }
    if (!mounted(context)) {
        if (!context) {
            logger_.error("No context for accessibility disclosure");
        }
        co_await reject(callId, std::nullopt, "Failed to send rejectRemoteControl: ");
        co_return false;
    }
    // The local copy lasts through the await below, which a coroutine lambda needs because its
    // captures live in the callable.
    const std::function<QCoro::Task<bool>(QWidget*)> disclose =
        options_.showDisclosure ? options_.showDisclosure : [](QWidget* at) {
            return remote_control::AccessibilityDisclosureScreen::show(at);
        };
    QCoro::Task<bool> disclosing = disclose(context);
    const bool accepted = co_await disclosing;
    if (alive.gone("accessibility disclosure") || !mounted(context)) {
        co_return false;
    }
    if (!accepted) {
        logger_.info("User declined accessibility disclosure, rejecting remote control");
        co_await reject(callId, std::nullopt, "Failed to send rejectRemoteControl: ");
        co_return false;
    }
    QCoro::Task<bool> requesting = facade.requestPermission();
    // The request's own answer is not used: the user gives the permission in the system's
    // settings, and the wait below watches for it.
    co_await requesting;
    if (alive.gone("permission request")) {
        co_return false;
    }
    QCoro::Task<bool> waiting = waitForAccessibilityPermission(callId, facade);
    const bool permitted = co_await waiting;
    if (alive.gone("accessibility wait")) {
        co_return false;
    }
    if (!permitted) {
        logger_.info("Accessibility permission denied, rejecting remote control");
        co_await reject(callId, std::nullopt, "Failed to send rejectRemoteControl: ");
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> RemoteControlConsent::waitForAccessibilityPermission(std::string callId,
                                                                       veltrac::Veltrac& facade) {
    auto alive = lifetime_.token();
    accessibilityWaitCallId_ = callId;
    // Replacing the pointer destroys an earlier wait that is still open; its caller then gets
    // OwnerGone, which ends in proceed()'s handler.
    accessibilityWait_ =
        std::make_unique<AccessibilityPermissionWait>(facade, logger_, options_.accessibilityWait);
    const QPointer<AccessibilityPermissionWait> wait = accessibilityWait_.get();
    abortAccessibilityWait_ = [wait] {
        if (wait) {
            wait->abort();
        }
    };
    QCoro::Task<bool> waiting = accessibilityWait_->wait();
    const bool permitted = co_await waiting;
    if (alive.gone("accessibility wait")) {
        co_return false;
    }
    // The wait ends its own abort; a later wait of another request keeps its own.
    if (accessibilityWait_.get() == wait) {
        accessibilityWait_.reset();
        abortAccessibilityWait_ = nullptr;
    }
    if (accessibilityWaitCallId_ == callId) {
        accessibilityWaitCallId_.reset();
    }
    co_return permitted;
}

// Sends the rejection and only logs a failure, led by failureLine, so callers can end their flow
// after it without a handler of their own.
QCoro::Task<void> RemoteControlConsent::reject(std::string callId, std::optional<std::string> reason,
                                               std::string failureLine) {
    auto alive = lifetime_.token();
    std::exception_ptr failure;
    try {
        co_await repository_.rejectRemoteControl(std::move(callId), std::move(reason));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && !alive.gone("rejectRemoteControl")) {
        logger_.error(failureLine + failureText(failure));
    }
}

QCoro::Task<void> RemoteControlConsent::dismissDialog() {
    if (pendingConsentCallId_ && dismissConsentDialog_) {
        // Moved out and cleared before the call: the flow resumed by the closing sets
        // dismissConsentDialog_ to null, which would otherwise destroy the closure while it runs.
        const std::function<void()> dismiss = std::move(dismissConsentDialog_);
        pendingConsentCallId_.reset();
        dismissConsentDialog_ = nullptr;
        dismiss();
    }
    co_return;
}

QCoro::Task<void> RemoteControlConsent::abortAccessibilityWait() {
    if (accessibilityWaitCallId_ && abortAccessibilityWait_) {
        // Cleared before the call for the same reason as in dismissDialog(). The wait then ends
        // with false, and passInputPermission() sends the rejection.
        const std::function<void()> abort = std::move(abortAccessibilityWait_);
        accessibilityWaitCallId_.reset();
        abortAccessibilityWait_ = nullptr;
        abort();
    }
    co_return;
}

void RemoteControlConsent::clearGrant() {
    grant_.clear();
}

// QCoro tasks start at once and neither of these two suspends, so the abort and the dismissal have
// been issued when this returns.
void RemoteControlConsent::close() {
    if (accessibilityWaitCallId_ && abortAccessibilityWait_) {
        try {
            platform::async::spawn(abortAccessibilityWait(), "[VoipCubit] abort accessibility wait on close");
        } catch (const std::exception& e) {
            logger_.error(std::string("Failed to abort accessibility wait on close: ") + e.what());
        }
    }
    if (pendingConsentCallId_ && dismissConsentDialog_) {
        try {
            platform::async::spawn(dismissDialog(), "[VoipCubit] dismiss consent dialog on close");
        } catch (const std::exception& e) {
            logger_.error(std::string("Failed to dismiss RC dialog on close: ") + e.what());
        }
    }
}

QCoro::Task<void> RemoteControlConsent::stopRemoteAccess(std::string reason) {
    auto alive = lifetime_.token();
    if (stopRemoteAccessInFlight_) {
        logger_.debug("stopRemoteAccess: already in flight, ignoring duplicate");
        co_return;
    }
    stopRemoteAccessInFlight_ = true;
    logger_.info("Stopping remote access (reason: " + reason + ")");
    // Noted before the share is disposed, as the call may end meanwhile. The later reading wins
    // when there is one; "c1" before and none after still reports "c1".
    const std::optional<std::string> noted = options_.liveCallId ? options_.liveCallId() : std::nullopt;
    std::exception_ptr failure;
    try {
        co_await share_.disposeScreenShare();
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.gone("stopRemoteAccess dispose")) {
        co_return;
    }
    grant_.clear();
    const std::optional<std::string> now = options_.liveCallId ? options_.liveCallId() : std::nullopt;
    const std::optional<std::string> callId = now ? now : noted;
    if (!failure && callId) {
        try {
            co_await repository_.remoteControlEnded(*callId, reason);
        } catch (...) {
            failure = std::current_exception();
        }
        if (alive.gone("remoteControlEnded")) {
            co_return;
        }
        if (failure) {
            logger_.error("remoteControlEnded failed: " + failureText(failure));
            // Already logged, so the last check below stays silent about it.
            failure = nullptr;
        }
    }
    // Released only after the report, so a second stop during either await is ignored.
    stopRemoteAccessInFlight_ = false;
    if (failure) {
        logger_.error("stopRemoteAccess failed: " + failureText(failure));
    }
}

}  // namespace tandrell::calls
