/*
 * Lays a floating call bubble over a page's content and clears the keyboard focus on background
 * presses. Call states drive onState, which creates, updates or deletes the bubble; its actions
 * come back through callbacks that use the router, the voip holder or the service functions. Mouse
 * presses are watched with an application-wide filter, because nested views may handle them before
 * this widget would see them.
 */
#include "calls/views/call_floater.h"

#include "calls/call_cubit.h"
#include "calls/views/floating_call_bubble.h"
#include "calls/voip_cubit.h"
#include "platform/async/spawn.h"
#include "platform/ui/router.h"
#include "shell/i18n/translations.h"
#include "shell/routes/route_paths.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>

namespace tandrell::calls {

namespace {

// The router is passed in, so the pending push reads nothing from the floater, which may be gone
// before it finishes.
QCoro::Task<void> pushCall(platform::ui::Router* router) {
    QCoro::Task<platform::ui::Router::Result> pushed = router->push(shell::paths::call);
    co_await pushed;
}

}  // namespace

CallFloater::CallFloater(QWidget* child, CallViewServices services, QWidget* parent)
    : QWidget(parent), child_(child), services_(std::move(services)) {
    setObjectName(QStringLiteral("CallFloater"));
    // The fresh, empty focus node a background press moves the focus to.
    setFocusPolicy(Qt::ClickFocus);
    if (child_ != nullptr) {
        child_->setParent(this);
        // setParent hides a widget, so it has to be shown again.
        child_->show();
    }
    qApp->installEventFilter(this);
    if (services_.calls != nullptr) {
        callStates_ = services_.calls->listen([this](const CallState& state) { onState(state); });
        onState(services_.calls->state());
    }
}

CallFloater::~CallFloater() {
    // The filter uses members of this class, so it is taken off before they are destroyed.
    qApp->removeEventFilter(this);
}

void CallFloater::onState(const CallState& state) {
    // Kept for toggleMute, which needs the latest uuid and mute flag when the button is pressed.
    state_ = state;
    const bool connected = state.ongoingCall && state.ongoingCall->callStatus == CallStatus::connected;
    if (!connected) {
        delete bubble_;
        bubble_ = nullptr;
        return;
    }
    const AppCallData& call = *state.ongoingCall;
    // Only a missing name gets the translated fallback; an empty one is shown as it is.
    const QString name = call.caller_name ? QString::fromStdString(*call.caller_name)
                                          : shell::I18nContextX::t(this, QStringLiteral("caller"));
    // The bubble is updated in place. Its callbacks need no renewal, because they read state_ and
    // services_ at the time of the press.
    if (bubble_) {
        bubble_->setCallerName(name);
        bubble_->setFlags(state.muted, call.isScreenSharing);
        return;
    }
    FloatingCallBubble::Actions actions;
    actions.goToCall = [this] {
        goToCall();
    };
    actions.endCall = [this] {
        endCall();
    };
    actions.toggleMute = [this] {
        toggleMute();
    };
    actions.toggleScreenSharing = [this] {
        toggleScreenSharing();
    };
    bubble_ = new FloatingCallBubble(name, state.muted, call.isScreenSharing, std::move(actions), this);
    bubble_->setGeometry(rect());
    bubble_->show();
    bubble_->raise();
}

void CallFloater::goToCall() {
    if (platform::ui::Router* router = services_.currentRouter()) {
        platform::async::spawn(pushCall(router), "CallFloater push /call");
    }
}

void CallFloater::endCall() {
    if (services_.voip != nullptr) {
        services_.voip->add(event::CallEnded{services_.voip->state().isLocal(), true});
    }
}

void CallFloater::toggleMute() {
    if (services_.muteCall && state_.ongoingCall) {
        // Asks for the opposite of the last state received. state_ is not changed here; the bubble
        // follows when a new state arrives.
        platform::async::spawn(services_.muteCall(state_.ongoingCall->uuid, !state_.muted), "muteCall");
    }
}

void CallFloater::toggleScreenSharing() {
    if (services_.toggleScreenSharing) {
        platform::async::spawn(services_.toggleScreenSharing(), "toggleScreenSharing");
    }
}

void CallFloater::resizeEvent(QResizeEvent*) {
    if (child_ != nullptr) {
        child_->setGeometry(rect());
    }
    if (bubble_) {
        bubble_->setGeometry(rect());
    }
}

// Sees the events of every object in the application, so the cheap type test comes first. It
// always returns false, so the press goes on to its target.
bool CallFloater::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType()) {
        return false;
    }
    auto* target = static_cast<QWidget*>(watched);
    if (target != this && !isAncestorOf(target)) {
        return false;
    }
    // A press on a view that takes focus on a click, or on a part of one (a text editor's viewport), keeps
    // its own handling: the press has already given that view the focus.
    for (QWidget* w = target; w != nullptr && w != this; w = w->parentWidget()) {
        if (w->isEnabled() && (w->focusPolicy() & Qt::ClickFocus)) {
            return false;
        }
    }
    QWidget* focused = QApplication::focusWidget();
    // Focus is taken only from a view inside this area; a field elsewhere keeps it.
    if (focused != nullptr && focused != this && isAncestorOf(focused)) {
        setFocus(Qt::MouseFocusReason);
    }
    return false;
}

}  // namespace tandrell::calls
