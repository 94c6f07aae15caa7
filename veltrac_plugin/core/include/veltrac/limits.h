#pragma once

#include <cstddef>

namespace veltrac_plugin {

// Bounds on what a remote party can ask for in one call, so a gesture cannot hold the desktop.
inline constexpr int kMaxWaitMs = 10'000;           // holds, durations and delays, and all waits of one call
inline constexpr int kMaxRepeat = 100;              // key repeats
inline constexpr size_t kMaxTextBytes = 16 * 1024;  // typed text

}  // namespace veltrac_plugin
