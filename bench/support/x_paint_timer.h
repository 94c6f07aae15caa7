#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace tandrell::bench {

// Times input to first paint as the X server sees them: wheel notches and pointer moves go in through
// XTest, and the window's damage (every rectangle drawn into it, by whichever client) comes back on a
// connection of its own. Nothing here touches Qt, so it runs on a thread beside the event loop it measures
// (see driveBesideEventLoop). Needs a display with the XTEST and DAMAGE extensions, such as Xvfb.
class XPaintTimer {
public:
    struct Paint {
        bool painted = false;  // the pixels were drawn within the time limit
        double ms = 0;         // from the input to the drawing that reached the pixels (the limit when not)
        long pixels = 0;       // drawn in that time
    };

    // Opens $DISPLAY; `ok` tells whether it and both extensions are there.
    XPaintTimer();
    ~XPaintTimer();
    XPaintTimer(const XPaintTimer&) = delete;
    XPaintTimer& operator=(const XPaintTimer&) = delete;
    bool ok() const;

    // Watches the drawing into this window (a top-level's X id, QWidget::winId) from now on.
    void watch(unsigned long window);
    // Moves the pointer to a point of the screen (root coordinates).
    void pointTo(int x, int y);
    // One wheel notch (button 4 up, 5 down, pressed and released), timed until `pixels` have been drawn.
    Paint wheel(bool up, long pixels, std::chrono::milliseconds limit);
    // Pixels drawn over `period` while nothing is sent.
    long drawnDuring(std::chrono::milliseconds period);
    // Waits until nothing has been drawn for `quiet`, at most `limit`; true when it got quiet.
    bool settle(std::chrono::milliseconds quiet, std::chrono::milliseconds limit);

private:
    struct X;
    void drain();
    long collect(std::chrono::steady_clock::time_point until, long enough);
    std::unique_ptr<X> x_;
};

// Runs `drive` on a thread of its own with a timer on the display, while the calling (Qt) thread runs its
// event loop; returns when `drive` has returned, false (without running it) when the display lacks XTEST
// or DAMAGE. `drive` reaches the widgets only through onEventLoop.
bool driveBesideEventLoop(const std::function<void(XPaintTimer&)>& drive);

// Runs `work` on the event loop's thread and waits for it; for the driving thread only.
void onEventLoop(const std::function<void()>& work);

}  // namespace tandrell::bench
