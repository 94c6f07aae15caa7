// The share's tier table and the decisions the outbound rate leads to.
#include "calls/media/screen_quality_watcher.h"
#include "calls/media/screen_share_tier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace tandrell::calls {
namespace {

using namespace std::chrono_literals;
using platform::rtc::BitrateSnapshot;
using Clock = ScreenQualityWatcher::Clock;

// Takes kbps and stores bits per second, so 2470 becomes 2'470'000. The quality keeps its default,
// as the expectations here rest on the rate alone.
BitrateSnapshot measured(double kbps) {
    BitrateSnapshot snapshot;
    snapshot.reason = BitrateSnapshot::Reason::Measurement;
    snapshot.bitrate = kbps * 1000;
    return snapshot;
}

// A threshold belongs to its tier: 2500 gives t1Ultra and 2499.9 gives t2High. Rates below the
// last threshold, negative ones included, end at t10Min.
TEST(ScreenShareTiers, TheRateSelectsTheBestTierWhoseThresholdItReaches) {
    struct Case {
        double kbps;
        ScreenShareTier tier;
    };
    // NaN compares false with every number, so it reaches no threshold and must land on the lowest
    // tier rather than the highest.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {1e9, ScreenShareTier::t1Ultra},    {2500, ScreenShareTier::t1Ultra},
        {2499.9, ScreenShareTier::t2High},  {1800, ScreenShareTier::t2High},
        {1799, ScreenShareTier::t3HighMid}, {1200, ScreenShareTier::t3HighMid},
        {800, ScreenShareTier::t4Mid},      {500, ScreenShareTier::t5MidLow},
        {350, ScreenShareTier::t6Low},      {200, ScreenShareTier::t7LowMid},
        {100, ScreenShareTier::t8Poor},     {50, ScreenShareTier::t9VPoor},
        {49.99, ScreenShareTier::t10Min},   {0, ScreenShareTier::t10Min},
        {-5, ScreenShareTier::t10Min},      {nan, ScreenShareTier::t10Min},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tierForBitrate(c.kbps), c.tier) << c.kbps;
    }
}

TEST(ScreenShareTiers, TextsNameTheTierAndItsTopLayer) {
    EXPECT_EQ(tierText(ScreenShareTier::t1Ultra), "_ScreenShareTier.t1Ultra");
    EXPECT_EQ(tierText(ScreenShareTier::t10Min), "_ScreenShareTier.t10Min");
    EXPECT_EQ(tierAppliedLine(ScreenShareTier::t1Ultra),
              "[ScreenQuality] t1Ultra: h=3500kbps/60fps/s1.0 (m=off, l=off)");
    // The low tier cuts bitrate and frame rate, but its scale stays 1.0, as at t1Ultra.
    EXPECT_EQ(tierAppliedLine(ScreenShareTier::t9VPoor),
              "[ScreenQuality] t9VPoor: h=150kbps/24fps/s1.0 (m=off, l=off)");
    // Each entry sits at its own enumerator's place, so lookups by tier read the right row.
    for (std::size_t i = 0; i < kScreenShareTiers.size(); ++i) {
        EXPECT_EQ(static_cast<std::size_t>(kScreenShareTiers[i].tier), i);
    }
}

// The percentage in a line is the average over the current tier's cap: 2470 of 3500 is 70.6, shown
// as 71, and 1000 of 3500 is 28.6, shown as 29.
TEST(ScreenQualityWatcherDecisions, FollowTheMeasuredAverageAgainstTheCurrentCap) {
    struct Case {
        const char* name;
        ScreenShareTier current;
        std::vector<double> kbps;
        // The time from the last tier change to the samples; all samples of a row share it. 4999
        // ms is still within the gap, 5000 ms is past it.
        std::chrono::milliseconds sinceChange;
        // Empty means the tier is kept. That can still come with a line, as in the content-limited
        // row, so the two are checked apart.
        std::optional<ScreenShareTier> target;
        const char* line;  // empty: none
    };
    const Case cases[] = {
        {"near the cap keeps the tier", ScreenShareTier::t1Ultra, {2600, 2600}, 6s, std::nullopt, ""},
        {"just under the threshold steps down",
         ScreenShareTier::t1Ultra,
         {2470, 2470},
         6s,
         ScreenShareTier::t2High,
         "[ScreenQuality] avg=2470kbps util=71% t1Ultra → t2High"},
        {"far under the cap is the content",
         ScreenShareTier::t1Ultra,
         {1000, 1000},
         6s,
         std::nullopt,
         "[ScreenQuality] avg=1000kbps util=29% — content-limited, keeping t1Ultra"},
        {"above the cap steps up",
         ScreenShareTier::t3HighMid,
         {1900, 1900},
         6s,
         ScreenShareTier::t2High,
         "[ScreenQuality] avg=1900kbps util=106% t3HighMid → t2High"},
        {"one sample decides nothing", ScreenShareTier::t1Ultra, {100}, 60s, std::nullopt, ""},
        {"within the gap decides nothing", ScreenShareTier::t1Ultra, {2470, 2470}, 4999ms, std::nullopt, ""},
        {"the gap's end decides",
         ScreenShareTier::t1Ultra,
         {2470, 2470},
         5000ms,
         ScreenShareTier::t2High,
         "[ScreenQuality] avg=2470kbps util=71% t1Ultra → t2High"},
        {"a jump of many tiers up",
         ScreenShareTier::t10Min,
         {3000, 3000, 3000},
         6s,
         ScreenShareTier::t1Ultra,
         "[ScreenQuality] avg=3000kbps util=3750% t10Min → t1Ultra"},
        {"a fourth sample pushes out the oldest",
         ScreenShareTier::t1Ultra,
         {100, 2470, 2470, 2470},
         6s,
         ScreenShareTier::t2High,
         "[ScreenQuality] avg=2470kbps util=71% t1Ultra → t2High"},
        {"three samples are averaged", ScreenShareTier::t3HighMid, {1000, 1300, 1900}, 6s, std::nullopt, ""},
    };
    // Two rows prove the averaging. 1000, 1300 and 1900 average 1400, which stays in t3HighMid,
    // while 1900 alone would step up. With four samples the 100 must be gone: counting it would
    // give 1877.5 instead of the 2470 in the line.
    for (const Case& c : cases) {
        ScreenQualityWatcher watcher;
        // A made-up time, so the gap is exact and no test has to wait for a real clock.
        const Clock::time_point changed = Clock::time_point{} + 1h;
        ScreenQualityWatcher::Decision last;
        for (double kbps : c.kbps) {
            // Each call overwrites the decision, so only the one after the last sample is checked.
            // The current tier stays the row's own throughout, even if an earlier sample already
            // asked for a change.
            last = watcher.onSnapshot(measured(kbps), c.current, changed, changed + c.sinceChange);
        }
        EXPECT_EQ(last.target, c.target) << c.name;
        // A missing line compares as empty text, which is how the rows without one are written.
        EXPECT_EQ(last.line.value_or(""), c.line) << c.name;
        EXPECT_LE(watcher.samples().size(), ScreenQualityWatcher::kMaxSamples) << c.name;
    }
}

TEST(ScreenQualityWatcherDecisions, OnlyMeasurementsCountAsSamples) {
    ScreenQualityWatcher watcher;
    const Clock::time_point changed = Clock::time_point{} + 1h;
    // Well past the 5 s gap, so only the number of samples can hold a decision back.
    const Clock::time_point later = changed + 10s;
    // Keeps its bitrate of 2470 kbps, so it must be turned away for its reason and not for lacking
    // a rate.
    BitrateSnapshot stale = measured(2470);
    stale.reason = BitrateSnapshot::Reason::Stale;
    BitrateSnapshot empty;
    empty.reason = BitrateSnapshot::Reason::InsufficientData;
    EXPECT_FALSE(watcher.onSnapshot(measured(2470), ScreenShareTier::t1Ultra, changed, later).target);
    EXPECT_FALSE(watcher.onSnapshot(stale, ScreenShareTier::t1Ultra, changed, later).target);
    EXPECT_FALSE(watcher.onSnapshot(empty, ScreenShareTier::t1Ultra, changed, later).target);
    // The braces make a list of one element with the value 2470, not 2470 elements.
    EXPECT_EQ(watcher.samples(), std::deque<double>{2470});
    // The second real measurement completes the pair: the average of 2470 is under t1Ultra's 2500,
    // so the step down comes now.
    EXPECT_EQ(watcher.onSnapshot(measured(2470), ScreenShareTier::t1Ultra, changed, later).target,
              ScreenShareTier::t2High);
    watcher.clear();
    EXPECT_TRUE(watcher.samples().empty());
}

// The share needs far higher bounds than the defaults the badge tests use: there 64 kbps is
// already Excellent, while here it is below even the poor bound of 300.
TEST(ScreenQualityWatcherDecisions, TheSamplerClassesTheShareAgainstItsOwnThresholds) {
    const platform::rtc::QualityThresholds thresholds = ScreenQualityWatcher::thresholds();
    EXPECT_EQ(thresholds.excellentKbps, 2000);
    EXPECT_EQ(thresholds.goodKbps, 800);
    EXPECT_EQ(thresholds.poorKbps, 300);
    EXPECT_EQ(thresholds.staleAfter, 6s);
    EXPECT_EQ(thresholds.noDataQuality, platform::rtc::LinkQuality::VeryPoor);
}

}  // namespace
}  // namespace tandrell::calls
