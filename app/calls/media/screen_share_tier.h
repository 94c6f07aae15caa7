#pragma once

// The screen share's encoding tiers, best first: the measured outbound rate picks one, which caps the top
// layer's bit rate and frame rate.

#include <array>
#include <string>
#include <string_view>

namespace tandrell::calls {

enum class ScreenShareTier {
    t1Ultra,
    t2High,
    t3HighMid,
    t4Mid,
    t5MidLow,
    t6Low,
    t7LowMid,
    t8Poor,
    t9VPoor,
    t10Min
};

struct ScreenShareTierSpec {
    ScreenShareTier tier;
    std::string_view name;
    double thresholdKbps;  // the lowest measured rate that selects the tier
    int capBitsPerSecond;  // the top layer's maximum bit rate
    int frameRate;         // the top layer's maximum frame rate
};

inline constexpr std::array<ScreenShareTierSpec, 10> kScreenShareTiers{{
    {ScreenShareTier::t1Ultra, "t1Ultra", 2500, 3'500'000, 60},
    {ScreenShareTier::t2High, "t2High", 1800, 2'500'000, 60},
    {ScreenShareTier::t3HighMid, "t3HighMid", 1200, 1'800'000, 60},
    {ScreenShareTier::t4Mid, "t4Mid", 800, 1'200'000, 60},
    {ScreenShareTier::t5MidLow, "t5MidLow", 500, 800'000, 60},
    {ScreenShareTier::t6Low, "t6Low", 350, 600'000, 50},
    {ScreenShareTier::t7LowMid, "t7LowMid", 200, 400'000, 40},
    {ScreenShareTier::t8Poor, "t8Poor", 100, 250'000, 30},
    {ScreenShareTier::t9VPoor, "t9VPoor", 50, 150'000, 24},
    {ScreenShareTier::t10Min, "t10Min", 0, 80'000, 15},
}};

const ScreenShareTierSpec& tierSpec(ScreenShareTier tier);
// The best tier whose threshold is at most the rate; t10Min when none is, also for a rate that is not a
// number.
ScreenShareTier tierForBitrate(double kbps);
// "_ScreenShareTier." and the name.
std::string tierText(ScreenShareTier tier);

}  // namespace tandrell::calls
