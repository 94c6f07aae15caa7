#pragma once

#include <QEasingCurve>
#include <QRect>

#include <chrono>

class QScrollBar;

namespace tandrell::chat::screens {

// The scroll-bar value that puts `row` (viewport coordinates, the list growing downwards) with its bottom
// `alignment` of the viewport's height above the viewport's bottom, within the bar's range.
int jumpScrollValue(const QRect& row, int viewportHeight, int value, int minimum, int maximum,
                    double alignment);

// Ease in and out: the cubic Bézier (0.42, 0, 0.58, 1).
QEasingCurve jumpScrollCurve();

// Moves `bar` to `target` over `duration` along the jump curve; a newer jump on the same bar replaces a
// running one, and the animation ends with the bar.
void animateJumpScroll(QScrollBar* bar, int target, std::chrono::milliseconds duration);

}  // namespace tandrell::chat::screens
