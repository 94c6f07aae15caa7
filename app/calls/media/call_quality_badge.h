#pragma once

// The call view's quality badge for one direction of the call's audio: it follows the audio room's current
// connection, so a rebuilt room is measured again.

#include "calls/media/network_quality_badge.h"
#include "platform/rtc/stats_sampler.h"

class QWidget;

namespace tandrell::calls {

class GatewayCallMedia;

NetworkQualityBadge* makeCallQualityBadge(GatewayCallMedia& media, platform::rtc::StatsDirection direction,
                                          QWidget* parent);

}  // namespace tandrell::calls
