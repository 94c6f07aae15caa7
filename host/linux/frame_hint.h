// The dark-or-light frame hint of the X11 desktop: the window's _GTK_THEME_VARIANT property, which window
// managers honour when they draw the frame. Without an X11 display (offscreen) the choice is only recorded.
#pragma once

#include <optional>

class QWidget;

namespace tandrell::host {

class FrameHint {
public:
    // Records the application's choice for the rest of the process and applies it to the window.
    void SetAppChoice(bool dark, QWidget* window);
    // Applies the recorded choice, if any (a new native window needs it again).
    void Apply(QWidget* window) const;

private:
    std::optional<bool> dark_;
};

}  // namespace tandrell::host
