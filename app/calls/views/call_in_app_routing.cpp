/*
 * Moves the router to and from the call page as call states change. After the first frame, start()
 * registers two listeners: one spawns a coroutine that leaves the page when the call is gone or
 * over and opens it for a call that should be seen, the other turns the show flag back on after a
 * call ends elsewhere. Each state gets its own coroutine, so several may be waiting at once.
 */
#include "calls/views/call_in_app_routing.h"

#include "calls/call_cubit.h"
#include "calls/views/call_navigation.h"
#include "platform/async/spawn.h"
#include "platform/ui/frame_hooks.h"
#include "platform/ui/router.h"
#include "shell/routes/route_paths.h"

namespace tandrell::calls {

namespace {

bool isOver(CallStatus status) {
    return status == CallStatus::ended || status == CallStatus::rejected;
}

bool isStarting(CallStatus status) {
    return status == CallStatus::ringing || status == CallStatus::connecting;
}

}  // namespace

CallInAppRouting::CallInAppRouting(CallViewServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
    setObjectName(QStringLiteral("CallInAppRouting"));
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    platform::ui::FrameHooks::afterFirstFrame(this, [this] { start(); });
}

void CallInAppRouting::start() {
    // A second registration would handle each state twice.
    if (services_.calls == nullptr || listening()) {
        return;
    }
    subscriptions_.push_back(services_.calls->listen([this](const CallState& state) {
        platform::async::spawn(handleInAppCallStateNavigation(state), "CallInAppRouting navigation");
    }));
    subscriptions_.push_back(
        services_.calls->listen([this](const CallState& state) { resetShowCallScreenOnCallHangup(state); }));
}

// The state is taken by value because the coroutine goes on after the listener's reference may
// have ended.
QCoro::Task<void> CallInAppRouting::handleInAppCallStateNavigation(CallState state) {
    auto alive = lifetime_.token();
    platform::ui::Router* router = services_.currentRouter();
    const QString& call = shell::paths::call;
    if (!state.ongoingCall) {
        if (services_.signedIn() && currentRouterPath(router) == call) {
            router->go(shell::paths::chats);
        }
        Q_EMIT stateHandled();
        co_return;
    }
    const AppCallData c = *state.ongoingCall;
    // The page is left before the question below is awaited, so leaving does not depend on its
    // answer.
    if (services_.signedIn() && isOver(c.callStatus) && currentRouterPath(router) == call) {
        router->go(shell::paths::chats);
    }
    bool finished = false;
    if (services_.isCallFinished) {
        QCoro::Task<bool> asking = services_.isCallFinished(c.uuid);
        finished = co_await asking;
        // The view may have been destroyed during the wait, so no member may be touched before
        // this check.
        if (alive.gone("isCallFinished")) {
            co_return;
        }
    }
    // Fetched again, since the current router and its path may have changed during the wait.
    router = services_.currentRouter();
    const bool away = currentRouterPath(router) != call;
    // With the flag off, a connected call does not pull the user back to its page, but a ringing
    // or connecting one still opens it.
    const bool wanted = state.showCallScreen
                            ? (isStarting(c.callStatus) || c.callStatus == CallStatus::connected)
                            : isStarting(c.callStatus);
    if (services_.signedIn() && !finished && wanted && away && router != nullptr) {
        services_.calls->canShowCallScreen(true);
        Q_EMIT stateHandled();
        // Nothing of this view is touched once the call page is up: it may replace the page holding it.
        QCoro::Task<void> opening = navigateToInCallScreen(router);
        co_await opening;
        co_return;
    }
    Q_EMIT stateHandled();
}

// Example: the flag is off and the call ends while the chats page is open. The flag goes back on,
// so a later call can open its page when connected too. A flag already on returns early.
void CallInAppRouting::resetShowCallScreenOnCallHangup(const CallState& state) {
    if (!services_.signedIn() || state.showCallScreen || !state.ongoingCall ||
        !isOver(state.ongoingCall->callStatus)) {
        return;
    }
    if (currentRouterPath(services_.currentRouter()) != shell::paths::call) {
        services_.calls->canShowCallScreen(true);
    }
}

}  // namespace tandrell::calls
