/*
 * Paints an arc whose length and rotation both come from one elapsed time, so no frame depends on
 * what an earlier one drew. A timer adds a fixed step to that time on each tick and asks for a
 * repaint. It runs between the show and hide events, so a hidden spinner stands still and goes on
 * from there.
 */
#include "platform/ui/circular_spinner.h"

#include <QtGui/QPainter>

#include <cmath>

namespace platform::ui {

CircularSpinner::CircularSpinner(QColor color, double strokeWidth, int diameter, QWidget* parent)
    : QWidget(parent), color_(color), strokeWidth_(strokeWidth), diameter_(diameter) {
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TranslucentBackground);
    frames_.setInterval(kFrameInterval);
    connect(&frames_, &QTimer::timeout, this, [this] { setElapsed(elapsed_ + kFrameInterval); });
}

void CircularSpinner::setColor(QColor color) {
    color_ = color;
    update();
}

void CircularSpinner::setElapsed(std::chrono::milliseconds elapsed) {
    elapsed_ = elapsed;
    update();
}

void CircularSpinner::paintEvent(QPaintEvent*) {
    const double phase =
        std::fmod(static_cast<double>(elapsed_.count()), static_cast<double>(kCycle.count())) /
        static_cast<double>(kCycle.count());
    // The arc spans 10..270 degrees and back once a cycle while the whole turns.
    const double sweep = 10.0 + 260.0 * (0.5 - 0.5 * std::cos(phase * 2.0 * M_PI));
    const double start = 360.0 * phase * 1.5 + 360.0 * (elapsed_.count() / kCycle.count() % 4) * 0.25;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color_, strokeWidth_);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    // The pen is centred on the arc, so half its width is kept inside: a 4 px stroke in a 36 px
    // widget gets a 32 px box.
    const double inset = strokeWidth_ / 2.0;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // drawArc counts sixteenths of a degree, negative being clockwise: a 270 degree sweep is
    // passed as -4320.
    painter.drawArc(box, static_cast<int>(-start * 16.0), static_cast<int>(-sweep * 16.0));
}

void CircularSpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    frames_.start();
}

void CircularSpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    frames_.stop();
}

}  // namespace platform::ui
