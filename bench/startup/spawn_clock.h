#pragma once

#include <chrono>

namespace tandrell::bench {

// The clock both sides of a spawn read (CLOCK_MONOTONIC): the benchmark when it starts a child, the probe in
// the child.
inline long long monotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace tandrell::bench
