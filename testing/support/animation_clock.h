#pragma once

#include <QtCore/QAbstractAnimation>
#include <QtCore/QCoreApplication>

#include <chrono>

namespace tandrell::testkit {

// Drives every Qt animation of the process by hand while it lives: their time moves only by `step`, so a
// test can look at an animation at exact moments however busy the machine is. Animations started while it
// is installed begin on the next pass of the event loop (`step` runs one first).
class AnimationClock : public QAnimationDriver {
public:
    AnimationClock() { install(); }
    ~AnimationClock() override { uninstall(); }
    AnimationClock(const AnimationClock&) = delete;
    AnimationClock& operator=(const AnimationClock&) = delete;

    void step(std::chrono::milliseconds by) {
        QCoreApplication::processEvents();  // animations started since the last step join now
        now_ += by.count();
        advance();
    }
    qint64 elapsed() const override { return now_; }

protected:
    void start() override {
        now_ = 0;
        QAnimationDriver::start();
    }

private:
    qint64 now_ = 0;
};

}  // namespace tandrell::testkit
