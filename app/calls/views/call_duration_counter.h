#pragma once

#include "calls/app_call_data.h"

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

class QVariantAnimation;
class QTimer;

namespace tandrell::calls {

inline constexpr std::chrono::milliseconds kDurationTick{500};
inline constexpr std::chrono::milliseconds kDurationPulsePeriod{1600};
inline constexpr std::chrono::milliseconds kDurationColourChange{250};

// "00:07", "59:59", "01:00:00", "123:04:05"; below 1 counts as 0.
QString formatElapsed(std::int64_t seconds);
// "Call duration 1 hour 2 minutes 5 seconds": hours and minutes only when not 0, seconds always.
QString durationAccessibilityLabel(std::int64_t seconds);

struct CallDurationCounterOptions {
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // The steady clock when not set.
    Clock now;
    std::chrono::milliseconds tick = kDurationTick;
    // Whether the platform asks for fewer animations; read when the pulse would start.
    std::function<bool()> reduceAnimations;
};

// The pill under the caller's name that counts the connected time. It measures from the moment it first
// sees the status connected, freezes at the moment it sees disconnecting, and forgets both on any other
// status (then it takes no space). While live it ticks every `tick` and announces its label.
class CallDurationCounter : public QWidget {
    Q_OBJECT
public:
    using Options = CallDurationCounterOptions;
    using TimePoint = std::chrono::steady_clock::time_point;

    explicit CallDurationCounter(CallStatus status, Options options = {}, QWidget* parent = nullptr);

    // The parent hands every new status; the same status again changes nothing.
    void setStatus(CallStatus status);

    bool isLive() const { return connectedAt_ && !hangUpAt_; }
    bool tickerRunning() const;
    bool pulseRunning() const;
    std::int64_t elapsedSeconds() const;
    QString text() const { return formatElapsed(elapsedSeconds()); }
    QString accessibilityLabel() const { return durationAccessibilityLabel(elapsedSeconds()); }
    // Light green while live, light grey otherwise, blended while it changes.
    QColor fillColor() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    // Each rebuild of a live counter (about twice a second).
    void ticked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void syncFromStatus(CallStatus status);
    void startTicker();
    void stopTicker();
    void syncPulse();
    void refresh();
    void animateLiveMixTo(double target);
    TimePoint now() const;
    QFont timeFont() const;

    Options options_;
    CallStatus status_;
    std::optional<TimePoint> connectedAt_;
    std::optional<TimePoint> hangUpAt_;
    QTimer* ticker_ = nullptr;
    QVariantAnimation* pulse_ = nullptr;
    QVariantAnimation* fillChange_ = nullptr;
    double liveMix_ = 0.0;  // 0 idle colours, 1 live colours
};

}  // namespace tandrell::calls
