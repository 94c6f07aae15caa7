/*
 * Keeps a short window of measured video rates and compares their average with the current tier's
 * cap to decide whether another tier fits better. The watcher holds the samples only: the caller
 * passes in the current tier and the time of its last change, and applies the target it gets back.
 * An empty decision means nothing to print and nothing to change.
 */
#include "calls/media/screen_quality_watcher.h"

#include <cmath>
#include <numeric>

namespace tandrell::calls {

using platform::rtc::BitrateSnapshot;

namespace {

std::string whole(double value) {
    return std::to_string(static_cast<long long>(std::llround(value)));
}

}  // namespace

// The stale limit of 6000 ms spans two sample intervals of 3000 ms. These classes go to the
// sampler; the tier choice below does not read them.
platform::rtc::QualityThresholds ScreenQualityWatcher::thresholds() {
    platform::rtc::QualityThresholds thresholds;
    thresholds.excellentKbps = 2000;
    thresholds.goodKbps = 800;
    thresholds.poorKbps = 300;
    thresholds.noDataQuality = platform::rtc::LinkQuality::VeryPoor;
    thresholds.staleAfter = std::chrono::milliseconds(6000);
    return thresholds;
}

ScreenQualityWatcher::Decision ScreenQualityWatcher::onSnapshot(const BitrateSnapshot& snapshot,
                                                                ScreenShareTier current,
                                                                Clock::time_point lastChange,
                                                                Clock::time_point now) {
    if (snapshot.reason != BitrateSnapshot::Reason::Measurement || !snapshot.kbps()) {
        return {};
    }
    // Samples are gathered even while a tier change is too recent to act on. With 2000, 2200, 1800
    // and 2600 the oldest goes and the average is 2200.
    samples_.push_back(*snapshot.kbps());
    while (samples_.size() > kMaxSamples) {
        samples_.pop_front();
    }
    if (samples_.size() < kMinSamples) {
        return {};
    }
    if (now - lastChange < kTierChangeGap) {
        return {};
    }
    const double average = std::accumulate(samples_.begin(), samples_.end(), 0.0) / double(samples_.size());
    const ScreenShareTierSpec& spec = tierSpec(current);
    // The cap is in bits and the average in kilobits. At a cap of 3500000, an average of 2200
    // gives 0.63, below 0.7, so the tier stays; 2800 gives 0.8 and goes on to the tier lookup.
    const double utilisation = average / (spec.capBitsPerSecond / 1000.0);
    const std::string head =
        "[ScreenQuality] avg=" + whole(average) + "kbps util=" + whole(utilisation * 100) + "% ";
    if (utilisation < kContentLimited) {
        return {head + "— content-limited, keeping " + std::string(spec.name), std::nullopt};
    }
    const ScreenShareTier target = tierForBitrate(average);
    if (target == current) {
        return {};
    }
    return {head + std::string(spec.name) + " → " + std::string(tierSpec(target).name), target};
}

std::string tierAppliedLine(ScreenShareTier tier) {
    const ScreenShareTierSpec& spec = tierSpec(tier);
    return "[ScreenQuality] " + std::string(spec.name) +
           ": h=" + std::to_string(spec.capBitsPerSecond / 1000) + "kbps/" + std::to_string(spec.frameRate) +
           "fps/s1.0 (m=off, l=off)";
}

}  // namespace tandrell::calls
