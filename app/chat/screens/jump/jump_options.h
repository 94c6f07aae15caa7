#pragma once

#include <chrono>

namespace tandrell::chat::screens {

using namespace std::chrono_literals;

// How a jump to a message paces itself; tests shorten the waits.
struct JumpOptions {
    int maxPages = 10;                           // older pages loaded at most per jump
    std::chrono::milliseconds pagePause = 50ms;  // after each page, so states and frames are processed
    std::chrono::milliseconds frameWait = 16ms;  // one frame, so fresh rows are laid out
    std::chrono::milliseconds scrollDuration = 350ms;
    std::chrono::milliseconds highlight = 1100ms;
    double alignment = 0.1;  // the row's leading edge (the bottom) this far into the viewport
};

}  // namespace tandrell::chat::screens
