#pragma once

#include <QtCore/QEasingCurve>
#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <chrono>

class QVariantAnimation;

namespace tandrell::chat::screens {

// Values of the thread's rows that move towards a target over time (the hover bar opening, a pill
// growing), by name. A value never moved reads as its resting value; one that reached its target again
// keeps it. A new target starts from where the value is, with the full duration.
class RowMotions : public QObject {
    Q_OBJECT
public:
    explicit RowMotions(QObject* parent = nullptr) : QObject(parent) {}

    double value(const QString& name, double resting) const;
    bool running(const QString& name) const;
    void moveTo(const QString& name, double from, double target, std::chrono::milliseconds duration,
                QEasingCurve::Type easing);

Q_SIGNALS:
    // After every step, and once more when the target is reached (`arrived`).
    void stepped(const QString& name);
    void arrived(const QString& name, double value);

private:
    struct Motion {
        double value = 0;
        double target = 0;
        QVariantAnimation* animation = nullptr;
    };
    QHash<QString, Motion> motions_;
};

}  // namespace tandrell::chat::screens
