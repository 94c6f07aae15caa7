/*
 * Runs one animation per name and keeps its value, target and animation pointer in `motions_`.
 * `moveTo` starts or redirects a motion; the animation's signals write the value back by name, and
 * only while the entry still points to that same animation.
 */
#include "chat/screens/conversation/row_motions.h"

#include <QtCore/QVariantAnimation>

namespace tandrell::chat::screens {

double RowMotions::value(const QString& name, double resting) const {
    const auto found = motions_.find(name);
    return found == motions_.end() ? resting : found->value;
}

bool RowMotions::running(const QString& name) const {
    const auto found = motions_.find(name);
    return found != motions_.end() && found->animation != nullptr;
}

void RowMotions::moveTo(const QString& name, double from, double target, std::chrono::milliseconds duration,
                        QEasingCurve::Type easing) {
    auto found = motions_.find(name);
    // `from` counts only for a new name: a value at 0.4 on its way to 1 and sent back to 0 starts
    // from 0.4.
    if (found == motions_.end())
        found = motions_.insert(name, Motion{from, from, nullptr});
    // The same target again changes nothing, so repeated calls do not restart the duration.
    if (found->target == target && (found->animation || found->value == target))
        return;
    if (found->animation)
        found->animation->stop();  // it deletes itself; its late signals are ignored below
    found->target = target;
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(found->value);
    animation->setEndValue(target);
    // A duration of 0 or less runs as 1 ms.
    animation->setDuration(int(std::max<std::chrono::milliseconds::rep>(1, duration.count())));
    animation->setEasingCurve(easing);
    found->animation = animation;
    connect(animation, &QVariantAnimation::valueChanged, this, [this, name, animation](const QVariant& v) {
        auto motion = motions_.find(name);
        if (motion == motions_.end() || motion->animation != animation)
            return;
        motion->value = v.toDouble();
        Q_EMIT stepped(name);
    });
    connect(animation, &QVariantAnimation::finished, this, [this, name, animation] {
        auto motion = motions_.find(name);
        if (motion == motions_.end() || motion->animation != animation)
            return;
        motion->value = motion->target;
        // Cleared before the signals, so `running()` is already false for their receivers.
        motion->animation = nullptr;
        Q_EMIT stepped(name);
        Q_EMIT arrived(name, motion->value);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace tandrell::chat::screens
