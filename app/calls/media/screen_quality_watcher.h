#pragma once

// The screen share's adaptation: the last outbound video rates decide whether the encoding moves to another
// tier. Pure; the share feeds it the sampler's snapshots and applies what it decides.

#include "calls/media/screen_share_tier.h"
#include "platform/rtc/bitrate_meter.h"

#include <chrono>
#include <deque>
#include <optional>
#include <string>

namespace tandrell::calls {

class ScreenQualityWatcher {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::milliseconds kSampleInterval{3000};
    static constexpr std::chrono::microseconds kTierChangeGap{5'000'000};
    static constexpr std::size_t kMaxSamples = 3;
    static constexpr std::size_t kMinSamples = 2;
    // Below this share of the cap the content, not the link, limits the rate.
    static constexpr double kContentLimited = 0.7;
    // The sampler's quality classes for the share's video.
    static platform::rtc::QualityThresholds thresholds();

    struct Decision {
        // A line for the trace, when the snapshot led to a decision.
        std::optional<std::string> line;
        // The tier to apply, when it differs from the current one.
        std::optional<ScreenShareTier> target;
    };

    // One snapshot, with the tier in force and when it was applied.
    Decision onSnapshot(const platform::rtc::BitrateSnapshot& snapshot, ScreenShareTier current,
                        Clock::time_point lastChange, Clock::time_point now);
    void clear() { samples_.clear(); }
    // In kbps, oldest first.
    const std::deque<double>& samples() const { return samples_; }

private:
    std::deque<double> samples_;
};

// "[ScreenQuality] t1Ultra: h=3500kbps/60fps/s1.0 (m=off, l=off)"
std::string tierAppliedLine(ScreenShareTier tier);

}  // namespace tandrell::calls
