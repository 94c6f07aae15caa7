#pragma once

#include "calls/call_state.h"
#include "calls/views/call_view_services.h"
#include "platform/state/subscription.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

namespace tandrell::calls {

class FloatingCallBubble;

// Wraps a page's content: the child fills it and, while the call is connected, the floating call bubble
// floats above. A press on the area that lands on no focusable view takes the keyboard focus away from the
// page's fields; the press still reaches the views below.
class CallFloater : public QWidget {
    Q_OBJECT
public:
    CallFloater(QWidget* child, CallViewServices services, QWidget* parent = nullptr);
    ~CallFloater() override;

    QWidget* child() const { return child_; }
    // None while there is no connected call.
    FloatingCallBubble* bubble() const { return bubble_; }

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void onState(const CallState& state);
    void goToCall();
    void endCall();
    void toggleMute();
    void toggleScreenSharing();

    QWidget* child_;
    CallViewServices services_;
    QPointer<FloatingCallBubble> bubble_;
    CallState state_;
    platform::state::Subscription callStates_;
};

}  // namespace tandrell::calls
