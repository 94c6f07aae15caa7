#pragma once

#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <chrono>
#include <functional>

namespace platform::ui {

// Moves between the light and the dark theme: `progress` runs 0 (light) to 1 (dark) evenly over the
// blend duration after each change; a change during a blend turns back from where it stands.
class ThemeController : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<std::chrono::milliseconds()>;

    static constexpr std::chrono::milliseconds kBlendDuration{200};
    static constexpr std::chrono::milliseconds kFrameInterval{16};

    // An empty clock reads a monotonic clock; tests give their own and call `tick`.
    explicit ThemeController(bool dark = false, Clock clock = {}, QObject* parent = nullptr);

    void setDark(bool dark);
    bool dark() const { return dark_; }
    double progress() const { return progress_; }
    bool blending() const { return blending_; }
    void setDuration(std::chrono::milliseconds duration) { duration_ = duration; }
    // Reads the clock and moves the blend on; the frame timer calls it.
    void tick();

Q_SIGNALS:
    void progressChanged(double progress);
    void finished();

private:
    Clock clock_;
    std::chrono::milliseconds duration_ = kBlendDuration;
    bool dark_;
    bool blending_ = false;
    double progress_;
    double from_ = 0.0;
    std::chrono::milliseconds startedAt_{0};
    QTimer frames_;
};

}  // namespace platform::ui
