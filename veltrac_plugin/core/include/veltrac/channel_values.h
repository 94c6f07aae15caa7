#pragma once

// Values the plugin puts on its channels.

#include "ue/channels/encodable_value.h"

namespace veltrac_plugin {

// The answer of "getScreenSize".
ue::EncodableValue metricsValue(int width, int height, double density, int densityDpi);

// The event channel's connection event {"event": "onServiceConnected"}.
ue::EncodableValue connectionEvent();

}  // namespace veltrac_plugin
