#pragma once

#include "calls/call_state.h"
#include "calls/views/call_view_services.h"

#include <QtWidgets/QWidget>

class QLabel;

namespace platform::ui {
class CircularSpinner;
}  // namespace platform::ui

namespace tandrell::calls {

class CallActionButton;
class CallDurationCounter;
class RoundActionButton;

// Which panel the call page shows for a status: none for idle, ended and rejected.
enum class CallPanelKind { none, ringing, connecting, connected };
CallPanelKind panelFor(CallStatus status);

// Each panel draws in the page's colours of the theme it shows in, and takes them again when the theme
// changes.

// The ringing call: avatar, name (or "incomingCall"), decline and accept.
class RingingCallPanel : public QWidget {
    Q_OBJECT
public:
    RingingCallPanel(const AppCallData& call, CallViewServices services, QWidget* parent = nullptr);

    QString nameText() const;
    RoundActionButton* declineButton() const { return decline_; }
    RoundActionButton* acceptButton() const { return accept_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void recolour();

    AppCallData call_;
    CallViewServices services_;
    QLabel* name_ = nullptr;
    QLabel* hint_ = nullptr;
    RoundActionButton* decline_ = nullptr;
    RoundActionButton* accept_ = nullptr;
};

// The connecting call: a spinner around the avatar, the name (or "caller") and "connecting".
class ConnectingCallPanel : public QWidget {
    Q_OBJECT
public:
    ConnectingCallPanel(const AppCallData& call, CallViewServices services, QWidget* parent = nullptr);

    QString nameText() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void recolour();

    AppCallData call_;
    platform::ui::CircularSpinner* spinner_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* state_ = nullptr;
};

// The connected (or hanging-up) call: back to the chats, the state line with the two quality badges, the
// identity block with the duration, and share, mute and end.
class ConnectedCallPanel : public QWidget {
    Q_OBJECT
public:
    ConnectedCallPanel(const CallState& state, CallViewServices services, QWidget* parent = nullptr);

    // A newer state of the same call.
    void setState(const CallState& state);

    QString stateLine() const;
    // Empty when the record has no caller name (the line is hidden).
    QString nameText() const;
    QWidget* backButton() const { return back_; }
    CallActionButton* shareButton() const { return share_; }
    CallActionButton* muteButton() const { return mute_; }
    CallActionButton* endButton() const { return end_; }
    CallDurationCounter* counter() const { return counter_; }
    QWidget* badges() const { return badges_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void recolour();
    void onBack();
    void onShare();
    void onMute();
    void onEnd();

    CallState state_;
    CallViewServices services_;
    QWidget* back_ = nullptr;
    QLabel* stateLine_ = nullptr;
    QWidget* badges_ = nullptr;
    QLabel* name_ = nullptr;
    CallDurationCounter* counter_ = nullptr;
    CallActionButton* share_ = nullptr;
    CallActionButton* mute_ = nullptr;
    CallActionButton* end_ = nullptr;
};

}  // namespace tandrell::calls
