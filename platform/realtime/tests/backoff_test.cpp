/*
 * Checks Backoff with draws pinned to either end of the window, then its growth over successive
 * calls, then the built-in random source against the bounds alone.
 */
#include "platform/realtime/backoff.h"

#include <gtest/gtest.h>

namespace platform::realtime {
namespace {

using namespace std::chrono_literals;

// The draw is an offset above the minimum: 0 gives the shortest delay, `upTo` the longest.
Backoff::Random fixedDraw(bool highest) {
    return [highest](std::chrono::milliseconds::rep upTo) {
        return highest ? upTo : 0;
    };
}

TEST(BackoffTest, DelayStaysWithinTheJitterWindow) {
    struct Case {
        int attempt;
        bool highest;
        std::chrono::milliseconds expected;
    };
    // min 500 ms, max 20 s: the window doubles from 500 ms and is capped at 20 s.
    const Case cases[] = {
        {0, false, 500ms},  {0, true, 1000ms}, {1, true, 1500ms},   {3, true, 4500ms},    {5, true, 16500ms},
        {6, true, 20000ms}, {6, false, 500ms}, {31, true, 20000ms}, {500, true, 20000ms},
    };
    for (const Case& c : cases) {
        // Attempt 3 at its highest is 500 ms doubled three times, 4000, plus the minimum, 4500.
        // Attempt 6 would reach 32500 and is cut to 20000; 31 and 500 show that large attempts do
        // not overflow.
        EXPECT_EQ(Backoff::delayFor(c.attempt, 500ms, 20s, fixedDraw(c.highest)), c.expected)
            << "attempt " << c.attempt << (c.highest ? " highest" : " lowest");
    }
}

TEST(BackoffTest, GrowsPerAttemptAndResets) {
    Backoff backoff(500ms, 20s, fixedDraw(true));
    EXPECT_EQ(backoff.next(), 1000ms);
    EXPECT_EQ(backoff.next(), 1500ms);
    EXPECT_EQ(backoff.next(), 2500ms);
    backoff.reset();
    EXPECT_EQ(backoff.next(), 1000ms);
}

TEST(BackoffTest, DefaultRandomDrawsInsideTheBounds) {
    Backoff backoff(10ms, 40ms);
    for (int i = 0; i < 200; ++i) {
        const auto delay = backoff.next();
        EXPECT_GE(delay, 10ms);
        EXPECT_LE(delay, 40ms);
    }
}

}  // namespace
}  // namespace platform::realtime
