/*
 * Checks the elapsed-time texts and the widget that shows them, on a clock the tests move by hand.
 * The counter reads its time through options(), so advance() changes the elapsed time at once,
 * while ticks and colour changes still run on the real event loop. Tests that need a tick or a
 * finished animation therefore wait for it.
 */
#include "calls/views/call_duration_counter.h"

#include "testing/support/wait_for.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace tandrell::calls {
namespace {

using namespace std::chrono_literals;

// Negative time counts as zero. The hours appear from 3600 s on and may grow past two digits. The
// label drops zero minutes once there are hours but keeps zero seconds, so 3600 reads "1 hour 0
// seconds".
TEST(CallDurationTextTest, TextsAndLabelsFollowHoursMinutesAndSeconds) {
    struct Case {
        std::int64_t seconds;
        const char* text;
        const char* label;
    };
    const Case cases[] = {
        {-5, "00:00", "Call duration 0 seconds"},
        {0, "00:00", "Call duration 0 seconds"},
        {1, "00:01", "Call duration 1 second"},
        {7, "00:07", "Call duration 7 seconds"},
        {60, "01:00", "Call duration 1 minute 0 seconds"},
        {65, "01:05", "Call duration 1 minute 5 seconds"},
        {3599, "59:59", "Call duration 59 minutes 59 seconds"},
        {3600, "01:00:00", "Call duration 1 hour 0 seconds"},
        {3725, "01:02:05", "Call duration 1 hour 2 minutes 5 seconds"},
        {7201, "02:00:01", "Call duration 2 hours 1 second"},
        {123 * 3600 + 4 * 60 + 5, "123:04:05", "Call duration 123 hours 4 minutes 5 seconds"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatElapsed(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
        EXPECT_EQ(durationAccessibilityLabel(c.seconds), QString::fromLatin1(c.label)) << c.seconds;
    }
}

// A counter on a clock the test moves.
class CallDurationCounterTest : public ::testing::Test {
protected:
    CallDurationCounter::Options options() {
        CallDurationCounter::Options options;
        // The callbacks capture the fixture, which outlives the counters made inside the test
        // bodies.
        options.now = [this] {
            return now;
        };
        options.tick = 5ms;
        options.reduceAnimations = [this] {
            return reduced;
        };
        return options;
    }
    void advance(std::chrono::milliseconds by) { now += by; }

    // Well away from the clock's zero, so a start moment cannot equal a default-constructed
    // time_point.
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point() + 1000h;
    bool reduced = false;
};

TEST_F(CallDurationCounterTest, CountsFromTheFirstConnectedMomentFreezesAtHangUpAndHidesOtherwise) {
    CallDurationCounter counter(CallStatus::connecting, options());
    EXPECT_FALSE(counter.isVisibleTo(nullptr));
    EXPECT_EQ(counter.sizeHint(), QSize(0, 0));
    EXPECT_FALSE(counter.tickerRunning());

    counter.setStatus(CallStatus::connected);
    EXPECT_TRUE(counter.isLive());
    EXPECT_TRUE(counter.isVisibleTo(nullptr));
    EXPECT_EQ(counter.text(), "00:00");
    EXPECT_TRUE(counter.tickerRunning());
    EXPECT_TRUE(counter.pulseRunning());

    advance(7999ms);
    EXPECT_EQ(counter.text(), "00:07") << "whole seconds, rounded down";
    EXPECT_EQ(counter.accessibleName(), "Call duration 0 seconds") << "the label follows the ticks";
    // Set up after the clock has moved, so the tick it catches must already see 7.999 s.
    QSignalSpy ticks(&counter, &CallDurationCounter::ticked);
    ASSERT_TRUE(ticks.wait());
    EXPECT_EQ(counter.accessibleName(), "Call duration 7 seconds");

    advance(3s);  // 10.999 s
    counter.setStatus(CallStatus::disconnecting);
    EXPECT_FALSE(counter.isLive());
    EXPECT_FALSE(counter.tickerRunning());
    EXPECT_FALSE(counter.pulseRunning());
    advance(50s);
    EXPECT_EQ(counter.text(), "00:10") << "frozen at the hang-up moment";
    EXPECT_TRUE(counter.isVisibleTo(nullptr));

    counter.setStatus(CallStatus::connected);
    // Time spent hanging up counts again: 10.999 s + 50 s = 60.999 s, shown as 01:00.
    EXPECT_EQ(counter.text(), "01:00") << "resumed from the first connected moment";
    EXPECT_TRUE(counter.tickerRunning());

    // Unlike disconnecting, ended drops the start moment, so the next connected status counts from
    // zero.
    counter.setStatus(CallStatus::ended);
    EXPECT_FALSE(counter.isVisibleTo(nullptr));
    EXPECT_EQ(counter.text(), "00:00");
    EXPECT_FALSE(counter.tickerRunning());

    counter.setStatus(CallStatus::connected);
    advance(2s);
    EXPECT_EQ(counter.text(), "00:02") << "a new connected moment after the counter forgot the old one";
}

TEST_F(CallDurationCounterTest, EveryStatusButConnectedAndDisconnectingForgetsTheCall) {
    for (const CallStatus status : {CallStatus::idle, CallStatus::ringing, CallStatus::connecting,
                                    CallStatus::ended, CallStatus::rejected}) {
        CallDurationCounter counter(CallStatus::connected, options());
        // Lets time pass first, so an elapsed 0 afterwards means that the call was forgotten.
        advance(5s);
        counter.setStatus(status);
        EXPECT_FALSE(counter.isVisibleTo(nullptr)) << static_cast<int>(status);
        EXPECT_FALSE(counter.tickerRunning());
        EXPECT_EQ(counter.elapsedSeconds(), 0);
    }
}

TEST_F(CallDurationCounterTest, DisconnectingWithoutAConnectedMomentShowsNothing) {
    CallDurationCounter counter(CallStatus::ringing, options());
    counter.setStatus(CallStatus::disconnecting);
    EXPECT_FALSE(counter.isVisibleTo(nullptr));
    EXPECT_EQ(counter.elapsedSeconds(), 0);
}

TEST_F(CallDurationCounterTest, ReducedAnimationsKeepTheDotWithoutItsPulse) {
    // Set before the counter is built, since it goes live in its constructor.
    reduced = true;
    CallDurationCounter counter(CallStatus::connected, options());
    EXPECT_TRUE(counter.isLive());
    EXPECT_FALSE(counter.pulseRunning());
}

TEST_F(CallDurationCounterTest, TheFillTurnsGreyOverAQuarterSecondAfterHangUp) {
    CallDurationCounter counter(CallStatus::connected, options());
    const QColor live = counter.fillColor();
    counter.setStatus(CallStatus::disconnecting);
    // No events run between the status change and this check, so the animation has not advanced
    // yet.
    EXPECT_EQ(counter.fillColor(), live) << "the change is animated, not at once";
    ASSERT_TRUE(
        tandrell::testkit::waitUntil([&] { return counter.fillColor() == QColor(0xF5, 0xF5, 0xF5); }));
}

TEST_F(CallDurationCounterTest, TheWidthStaysFromTickToTick) {
    CallDurationCounter counter(CallStatus::connected, options());
    advance(11s);
    const QSize at11 = counter.sizeHint();
    advance(100s);
    // 00:11 has become 01:51 (111 s), yet the hint must not follow the widths of the digits, or
    // the layout would jump.
    EXPECT_EQ(counter.sizeHint(), at11);
}

}  // namespace
}  // namespace tandrell::calls
