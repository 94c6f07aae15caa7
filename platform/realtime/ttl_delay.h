#pragma once

#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <limits>

namespace platform::realtime {

// A server ttl (whole seconds, up to 2^32) as a timer interval; QTimer takes at most INT_MAX ms, so
// very long lifetimes are refreshed early rather than overflowing into an immediate refresh.
inline std::chrono::milliseconds ttlDelay(quint32 seconds) {
    constexpr qint64 kMaxTimerMs = std::numeric_limits<int>::max();
    return std::chrono::milliseconds(std::min<qint64>(qint64(seconds) * 1000, kMaxTimerMs));
}

}  // namespace platform::realtime
