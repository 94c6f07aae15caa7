#pragma once

#include "calls/app_call_data.h"
#include "calls/views/call_view_services.h"
#include "platform/state/subscription.h"

#include <QtWidgets/QWidget>

#include <chrono>
#include <cstddef>
#include <functional>

class QLabel;
class QVariantAnimation;

namespace tandrell::calls {

class RoundActionButton;

inline constexpr std::chrono::milliseconds kIncomingCallPulsePeriod{1600};
inline constexpr int kIncomingCallCardWidth = 380;
inline constexpr int kIncomingCallCardRadius = 20;

// The caller's avatar with two rings pulsing behind it, in a 152 x 152 box.
class PulsingAvatar : public QWidget {
    Q_OBJECT
public:
    PulsingAvatar(const AppCallData& call, QVariantAnimation* pulse, chat::ChatCubit* chat,
                  QWidget* parent = nullptr);

    // Scale and opacity of the ring with phase offset `offset` at controller value `value`.
    struct Ring {
        double scale;
        double opacity;
    };
    static Ring ringAt(double value, double offset);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVariantAnimation* pulse_;
};

// The modal card of a ringing call: the pulsing avatar, the caller's name, "Incoming call", decline and
// accept. It closes itself (through `closeRoute`, once) when the engine's phase leaves ringing, and on
// decline.
class IncomingCallDesktopDialog : public QWidget {
    Q_OBJECT
public:
    IncomingCallDesktopDialog(AppCallData call, CallViewServices services, std::function<void()> closeRoute,
                              QWidget* parent = nullptr);

    // The caller name trimmed, else the client name trimmed, else "caller" translated.
    static QString displayNameFor(const AppCallData& call, const QWidget* context);

    QString displayName() const;
    RoundActionButton* acceptButton() const { return accept_; }
    RoundActionButton* declineButton() const { return decline_; }
    bool closing() const { return closing_; }

private:
    void retranslate();
    void onPhase(std::size_t phase);
    void onAccept();
    void onReject();
    void closeDialog();

    AppCallData call_;
    CallViewServices services_;
    std::function<void()> closeRoute_;
    QVariantAnimation* pulse_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* incoming_ = nullptr;
    RoundActionButton* decline_ = nullptr;
    RoundActionButton* accept_ = nullptr;
    std::size_t phase_ = 0;
    bool closing_ = false;
    platform::state::Subscription voipStates_;
};

}  // namespace tandrell::calls
