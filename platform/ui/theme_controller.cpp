/*
 * Runs the blend between light (0) and dark (1): setDark records where progress stands and the
 * time, and tick derives progress from the time elapsed until the target is reached. Since ticks
 * are not counted, a late frame does not lengthen the blend.
 */
#include "platform/ui/theme_controller.h"

#include <QtCore/QElapsedTimer>

#include <algorithm>

namespace platform::ui {

namespace {

std::chrono::milliseconds monotonicNow() {
    static QElapsedTimer timer = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return std::chrono::milliseconds(timer.elapsed());
}

}  // namespace

ThemeController::ThemeController(bool dark, Clock clock, QObject* parent)
    : QObject(parent),
      clock_(clock ? std::move(clock) : Clock(monotonicNow)),
      dark_(dark),
      progress_(dark ? 1.0 : 0.0) {
    frames_.setInterval(kFrameInterval);
    connect(&frames_, &QTimer::timeout, this, &ThemeController::tick);
}

void ThemeController::setDark(bool dark) {
    if (dark == dark_) {
        return;
    }
    dark_ = dark;
    from_ = progress_;
    startedAt_ = clock_();
    blending_ = true;
    frames_.start();
    tick();
}

void ThemeController::tick() {
    if (!blending_) {
        return;
    }
    const double target = dark_ ? 1.0 : 0.0;
    const auto elapsed = clock_() - startedAt_;
    const double total = static_cast<double>(duration_.count());
    // A duration of zero ends the blend on its first tick and avoids a division by zero.
    const double done =
        total <= 0.0 ? 1.0 : std::clamp(static_cast<double>(elapsed.count()) / total, 0.0, 1.0);
    progress_ = from_ + (target - from_) * done;
    Q_EMIT progressChanged(progress_);
    if (done >= 1.0) {
        // The state is settled before the signal, so a slot may call setDark again.
        progress_ = target;
        blending_ = false;
        frames_.stop();
        Q_EMIT finished();
    }
}

}  // namespace platform::ui
