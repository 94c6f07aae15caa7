#pragma once

#include "bench/chat_screens/frame_stats.h"
#include "bench/support/x_paint_timer.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

// Wheel notches as the frame benchmarks send them: through XTest with the pointer over a list, one at most
// every kNotchPace, each timed from the input to the first kPaintPixels drawn into the window as the X
// server sees them; a notch that has not drawn them by kUnpaintedAfter counts as unpainted.
namespace tandrell::bench::notches {

inline constexpr long kPaintPixels = 20'000;
inline constexpr std::chrono::milliseconds kUnpaintedAfter{250};
inline constexpr std::chrono::milliseconds kNotchPace{33};

struct Notches {
    std::vector<double> frames;
    int unpainted = 0;
};

// One notch, then the rest of its pace.
inline XPaintTimer::Paint notch(XPaintTimer& timer, bool up) {
    const auto sent = std::chrono::steady_clock::now();
    const XPaintTimer::Paint paint = timer.wheel(up, kPaintPixels, kUnpaintedAfter);
    std::this_thread::sleep_until(sent + kNotchPace);
    return paint;
}

inline Notches notches(XPaintTimer& timer, bool up, int count) {
    Notches run;
    for (int i = 0; i < count; ++i) {
        const auto paint = notch(timer, up);
        run.frames.push_back(paint.ms);
        run.unpainted += paint.painted ? 0 : 1;
    }
    return run;
}

}  // namespace tandrell::bench::notches
