#pragma once

#include <algorithm>
#include <cstdio>
#include <vector>

// Prints the median, the 95th percentile and the worst of a run of frame times, in milliseconds.
inline void printFrames(const char* name, std::vector<double> frames) {
    if (frames.empty())
        return;
    std::sort(frames.begin(), frames.end());
    const auto at = [&](double q) {
        return frames[std::min(frames.size() - 1, std::size_t(q * double(frames.size())))];
    };
    std::printf("%-28s median %7.2f ms   p95 %7.2f ms   max %7.2f ms   (%zu frames)\n", name, at(0.5),
                at(0.95), frames.back(), frames.size());
}
