#pragma once

#include "calls/call_state.h"
#include "calls/views/call_panels.h"
#include "calls/views/call_view_services.h"
#include "platform/state/subscription.h"

#include <QtWidgets/QWidget>

class QLabel;

namespace tandrell::calls {

class CallInAppRouting;
class CallVideoGrid;

// The page of "/call": without a call, the no-call texts; with one, the call page (the remote video and the
// panel for the call's status). The routing listener comes with the first call page and stays as long as the
// view, so it sees the call end. It follows the call record holder and keeps nothing of its own.
class CallDesktopView : public QWidget {
    Q_OBJECT
public:
    explicit CallDesktopView(CallViewServices services, QWidget* parent = nullptr);

    bool showsCall() const { return callPage_ != nullptr; }
    CallPanelKind panelKind() const { return kind_; }
    QWidget* panel() const { return panel_; }
    CallVideoGrid* videoGrid() const { return grid_; }
    CallInAppRouting* routing() const { return routing_; }
    QWidget* placeholder() const { return placeholder_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void onState(const CallState& state);
    void showPlaceholder();
    void showCallPage();
    void showPanel(const CallState& state);
    void place();

    CallViewServices services_;
    QWidget* placeholder_ = nullptr;
    QLabel* noCall_ = nullptr;
    QLabel* hint_ = nullptr;
    QWidget* callPage_ = nullptr;
    CallInAppRouting* routing_ = nullptr;
    CallVideoGrid* grid_ = nullptr;
    QWidget* panel_ = nullptr;
    CallPanelKind kind_ = CallPanelKind::none;
    AppCallData panelCall_;  // the record the panel was built for
    platform::state::Subscription callStates_;
    platform::state::Subscription voipStates_;
};

}  // namespace tandrell::calls
