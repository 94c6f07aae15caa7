/*
 * Builds the values that the plugin sends over its channels: the screen metrics as a map from
 * names to numbers, and the event that reports the connection.
 */
#include "veltrac/channel_values.h"

#include <cstdint>

namespace veltrac_plugin {

// The one density fills both density keys, so the two cannot differ in a reply.
ue::EncodableValue metricsValue(int width, int height, double density, int densityDpi) {
    return ue::EncodableValue(ue::EncodableMap{
        {ue::EncodableValue("width"), ue::EncodableValue(static_cast<int32_t>(width))},
        {ue::EncodableValue("height"), ue::EncodableValue(static_cast<int32_t>(height))},
        {ue::EncodableValue("density"), ue::EncodableValue(density)},
        {ue::EncodableValue("scaledDensity"), ue::EncodableValue(density)},
        {ue::EncodableValue("densityDpi"), ue::EncodableValue(static_cast<int32_t>(densityDpi))},
    });
}

ue::EncodableValue connectionEvent() {
    return ue::EncodableValue(
        ue::EncodableMap{{ue::EncodableValue("event"), ue::EncodableValue("onServiceConnected")}});
}

}  // namespace veltrac_plugin
