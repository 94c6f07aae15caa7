/*
 * Feeds the meter invented counter readings and clock values, so that its rules are checked
 * without waiting for real time. The first argument of update() is a byte counter with its
 * timestamp, or nothing; the second is the current time in milliseconds. The cases build on each
 * other within a test, because the meter remembers earlier readings.
 */
#include "platform/rtc/bitrate_meter.h"

#include <gtest/gtest.h>

namespace platform::rtc {
namespace {

using Reason = BitrateSnapshot::Reason;
using Reading = BitrateMeter::Reading;

// The limits are inclusive lower bounds: 18000 bps is still Excellent, while 17999 drops to Good.
TEST(QualityThresholds, ClassifiesByTheLowestValueOfEachClass) {
    const QualityThresholds audio;  // 18 / 10 / 3 kbps
    struct Case {
        double bps;
        LinkQuality expected;
    } cases[] = {
        {18000, LinkQuality::Excellent}, {17999, LinkQuality::Good},          {10000, LinkQuality::Good},
        {9999, LinkQuality::Poor},       {3000, LinkQuality::Poor},           {2999, LinkQuality::VeryPoor},
        {0, LinkQuality::VeryPoor},      {2'000'000, LinkQuality::Excellent},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(audio.classify(c.bps), c.expected) << c.bps;
    }
}

TEST(BitrateMeter, MeasuresTheGrowthBetweenTwoReads) {
    BitrateMeter meter;
    // A single reading has nothing to be compared with, so it only sets the baseline.
    EXPECT_EQ(meter.update(Reading{1000, 1000}, 1000).reason, Reason::InsufficientData);
    const auto s = meter.update(Reading{1000 + 5000, 3000}, 3000);  // 5000 bytes in 2 s
    ASSERT_EQ(s.reason, Reason::Measurement);
    // 5000 bytes are 40000 bits; over 2 s that makes 20000 bps, above the 18 kbps limit for
    // Excellent.
    EXPECT_DOUBLE_EQ(*s.bitrate, 20000.0);
    EXPECT_DOUBLE_EQ(*s.kbps(), 20.0);
    EXPECT_EQ(s.quality, LinkQuality::Excellent);
}

TEST(BitrateMeter, NoDataAndRestartsGiveNoMeasurement) {
    QualityThresholds t;
    t.noDataQuality = LinkQuality::Poor;
    t.staleAfter = std::chrono::milliseconds(6000);
    BitrateMeter meter(t);

    auto s = meter.update(std::nullopt, 0);
    EXPECT_EQ(s.reason, Reason::InsufficientData);
    EXPECT_EQ(s.quality, LinkQuality::Poor);
    EXPECT_FALSE(s.bitrate);
    // The wait for data counts from the first update at 0 and the limit is inclusive: 5999 ms is
    // not yet stale, 6000 ms is.
    EXPECT_EQ(meter.update(std::nullopt, 5999).reason, Reason::InsufficientData);
    EXPECT_EQ(meter.update(std::nullopt, 6000).reason, Reason::Stale);

    // A counter that goes backwards (a new stream) starts over.
    meter.update(Reading{9000, 7000}, 7000);
    EXPECT_EQ(meter.update(Reading{100, 8000}, 8000).reason, Reason::InsufficientData);
    // The lower counter has become the new baseline: 1100 - 100 bytes in one second.
    EXPECT_EQ(meter.update(Reading{1100, 9000}, 9000).reason, Reason::Measurement);
    // Same timestamp twice (a cached report): nothing to divide by.
    EXPECT_EQ(meter.update(Reading{1200, 9000}, 9000).reason, Reason::InsufficientData);
}

TEST(BitrateMeter, ACounterThatStopsGrowingReadsZeroThenStale) {
    BitrateMeter meter;
    meter.update(Reading{0, 0}, 0);
    EXPECT_EQ(meter.update(Reading{1000, 1000}, 1000).reason, Reason::Measurement);
    const auto paused = meter.update(Reading{1000, 4000}, 4000);
    ASSERT_EQ(paused.reason, Reason::Measurement);
    EXPECT_DOUBLE_EQ(*paused.bitrate, 0.0);
    EXPECT_EQ(paused.quality, LinkQuality::VeryPoor);
    // The counter last grew at 1000, so 3 s of silence at 4000 still measures zero, while 6 s at
    // 7000 is stale. Growth at 8000 gives a measurement at once, without a new baseline read
    // first.
    EXPECT_EQ(meter.update(Reading{1000, 7000}, 7000).reason, Reason::Stale);
    EXPECT_EQ(meter.update(Reading{2000, 8000}, 8000).reason, Reason::Measurement);
}

}  // namespace
}  // namespace platform::rtc
