#pragma once

#include "calls/call_state.h"
#include "calls/views/call_view_services.h"
#include "platform/async/lifetime.h"
#include "platform/state/subscription.h"

#include <QCoro/QCoroTask>
#include <QtWidgets/QWidget>

#include <vector>

namespace tandrell::calls {

// An invisible view that moves between "/call" and "/chats" as the call record changes, for a signed-in
// client: an ended or vanished call leaves "/call"; a ringing or connecting call, or a connected one the user
// still wants to see, opens it unless the server reports the call finished. It follows only the states
// published after its first frame; each state with a call asks the server once, and the route path is read
// afresh just before navigating.
class CallInAppRouting : public QWidget {
    Q_OBJECT
public:
    explicit CallInAppRouting(CallViewServices services, QWidget* parent = nullptr);

    bool listening() const { return !subscriptions_.empty(); }

Q_SIGNALS:
    // The navigation rule has decided one state (navigated or not).
    void stateHandled();

private:
    void start();
    QCoro::Task<void> handleInAppCallStateNavigation(CallState state);
    void resetShowCallScreenOnCallHangup(const CallState& state);

    CallViewServices services_;
    std::vector<platform::state::Subscription> subscriptions_;
    platform::async::Lifetime lifetime_;
};

}  // namespace tandrell::calls
