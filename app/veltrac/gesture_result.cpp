/*
 * Converts a GestureResult to its printed name and a plugin error code to a GestureResult, with
 * unknownError as the fallback in both directions.
 */
#include "veltrac/gesture_result.h"

namespace tandrell::veltrac {

std::string toString(GestureResult result) {
    // There is no default label, so compilers can warn when a new enumerator lacks a case; a value
    // outside the enum falls through to the last return.
    switch (result) {
        case GestureResult::success:
            return "GestureResult.success";
        case GestureResult::serviceNotRunning:
            return "GestureResult.serviceNotRunning";
        case GestureResult::cancelled:
            return "GestureResult.cancelled";
        case GestureResult::permissionNotGranted:
            return "GestureResult.permissionNotGranted";
        case GestureResult::platformNotSupported:
            return "GestureResult.platformNotSupported";
        case GestureResult::unknownError:
            break;
    }
    return "GestureResult.unknownError";
}

// Codes must match exactly, including case: "unsupported" gives unknownError. No code maps to
// success.
GestureResult gestureResultForErrorCode(std::string_view code) {
    if (code == "SERVICE_NOT_RUNNING") {
        return GestureResult::serviceNotRunning;
    }
    if (code == "GESTURE_CANCELLED") {
        return GestureResult::cancelled;
    }
    if (code == "PERMISSION_DENIED") {
        return GestureResult::permissionNotGranted;
    }
    if (code == "UNSUPPORTED" || code == "UNSUPPORTED_ACTION" || code == "NOT_SUPPORTED" ||
        code == "UNAVAILABLE") {
        return GestureResult::platformNotSupported;
    }
    return GestureResult::unknownError;
}

}  // namespace tandrell::veltrac
