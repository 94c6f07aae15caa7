#include "calls/media/screen_share_tier.h"

namespace tandrell::calls {

const ScreenShareTierSpec& tierSpec(ScreenShareTier tier) {
    return kScreenShareTiers[static_cast<std::size_t>(tier)];
}

ScreenShareTier tierForBitrate(double kbps) {
    for (const ScreenShareTierSpec& spec : kScreenShareTiers) {
        // A NaN compares false everywhere and so falls through to the last tier.
        if (spec.thresholdKbps <= kbps) {
            return spec.tier;
        }
    }
    return ScreenShareTier::t10Min;
}

std::string tierText(ScreenShareTier tier) {
    return "_ScreenShareTier." + std::string(tierSpec(tier).name);
}

}  // namespace tandrell::calls
