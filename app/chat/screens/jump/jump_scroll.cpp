/*
 * Turns a row's place in the viewport into a scroll-bar value and moves the bar there with an
 * eased animation kept as a named child of the bar. The name lets a newer jump find and stop the
 * running one.
 */
#include "chat/screens/jump/jump_scroll.h"

#include <QPointF>
#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace tandrell::chat::screens {

namespace {
const char* const kAnimationName = "jumpScrollAnimation";
}

int jumpScrollValue(const QRect& row, int viewportHeight, int value, int minimum, int maximum,
                    double alignment) {
    const double wantedBottom = viewportHeight * (1.0 - alignment);
    // QRect::bottom() is the last pixel row; the edge lies one below it.
    const double rowBottom = row.y() + row.height();
    // For a viewport of 500 and alignment 0.1 the wanted bottom is 450; a row ending at 650 with
    // the bar at 1000 gives 1200.
    const int target = value + static_cast<int>(std::lround(rowBottom - wantedBottom));
    // std::clamp is undefined when the upper bound is below the lower, hence the max.
    return std::clamp(target, minimum, std::max(minimum, maximum));
}

QEasingCurve jumpScrollCurve() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

void animateJumpScroll(QScrollBar* bar, int target, std::chrono::milliseconds duration) {
    if (auto* running =
            bar->findChild<QVariantAnimation*>(QLatin1String(kAnimationName), Qt::FindDirectChildrenOnly)) {
        running->stop();
        // stop() only schedules the deletion; this removes the child before its successor takes
        // the name.
        delete running;
    }
    auto* animation = new QVariantAnimation(bar);
    animation->setObjectName(QLatin1String(kAnimationName));
    animation->setStartValue(bar->value());
    animation->setEndValue(target);
    animation->setDuration(static_cast<int>(duration.count()));
    animation->setEasingCurve(jumpScrollCurve());
    QObject::connect(animation, &QVariantAnimation::valueChanged, bar,
                     [bar](const QVariant& value) { bar->setValue(value.toInt()); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace tandrell::chat::screens
