#pragma once

// Values the plugin puts on its channels. Kept in a C++17 translation unit: the wrapper's value type
// cannot be ordered (so cannot key a map) in C++20 translation units with this standard library.

#include "ue/channels/encodable_value.h"

namespace veltrac {

// The answer of "getScreenSize".
ue::EncodableValue metricsValue(int width, int height, double density, int densityDpi);

// The event channel's connection event {"event": "onServiceConnected"}.
ue::EncodableValue connectionEvent();

}  // namespace veltrac
