#pragma once

#include <string>
#include <string_view>

namespace tandrell::veltrac {

// Outcome of one input call on the remote-input plugin.
enum class GestureResult {
    success,
    serviceNotRunning,
    cancelled,
    permissionNotGranted,
    platformNotSupported,
    unknownError,
};

// "GestureResult." followed by the value's name.
std::string toString(GestureResult result);

// The result for a platform error code of the plugin.
GestureResult gestureResultForErrorCode(std::string_view code);

}  // namespace tandrell::veltrac
