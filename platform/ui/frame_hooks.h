#pragma once

#include <functional>

class QWidget;

namespace platform::ui {

// Callbacks tied to painted frames of a widget's window. A callback runs once, on the event loop
// right after the frame was painted, and is dropped when the widget goes away first.
class FrameHooks {
public:
    // After the next frame of `widget`'s window (and asks for that frame).
    static void afterNextFrame(QWidget* widget, std::function<void()> callback);
    // After the first frame of the window; at once (queued) when it has been painted already.
    static void afterFirstFrame(QWidget* widget, std::function<void()> callback);
    // After `widget` itself is next painted. A child that covers its window may be painted while the window
    // gets no paint of its own, so this is the hook for a child's first frame.
    static void afterOwnPaint(QWidget* widget, std::function<void()> callback);
    static bool hasPainted(const QWidget* widget);
};

}  // namespace platform::ui
