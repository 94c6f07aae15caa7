/*
 * Implements the chat clock with the system time and Qt timers. Each started timer is a handle
 * owning one QTimer, so the caller must keep the handle for as long as the callback should fire.
 */
#include "chat/engine/chat_clock.h"

#include <QDateTime>
#include <QTimer>

namespace tandrell::chat {

namespace {

class LoopTimer : public ChatClock::Timer {
public:
    LoopTimer(std::chrono::milliseconds interval, bool repeating, std::function<void()> fire)
        : timer_(new QTimer) {
        timer_->setSingleShot(!repeating);
        QObject::connect(timer_, &QTimer::timeout, timer_, [fire = std::move(fire)] { fire(); });
        timer_->start(interval);
    }
    // A timer is often dropped by its own callback: the QTimer goes once that callback has returned.
    ~LoopTimer() override {
        // Stopped at once, since the deferred deletion alone would leave time for another timeout
        // to call into an owner already gone.
        timer_->stop();
        timer_->deleteLater();
    }
    LoopTimer(const LoopTimer&) = delete;
    LoopTimer& operator=(const LoopTimer&) = delete;

private:
    // Owned, but a raw pointer because deleteLater() does the deleting.
    QTimer* timer_;
};

class SystemClock : public ChatClock {
public:
    std::chrono::milliseconds now() const override {
        return std::chrono::milliseconds(QDateTime::currentMSecsSinceEpoch());
    }
    std::unique_ptr<Timer> start(std::chrono::milliseconds interval, bool repeating,
                                 std::function<void()> fire) override {
        return std::make_unique<LoopTimer>(interval, repeating, std::move(fire));
    }
};

}  // namespace

ChatClock& ChatClock::system() {
    // Built on first use and shared by all callers.
    static SystemClock clock;
    return clock;
}

}  // namespace tandrell::chat
