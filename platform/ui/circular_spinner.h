#pragma once

#include <QtCore/QTimer>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <chrono>

namespace platform::ui {

// An indeterminate circular progress indicator: an arc that turns and grows and shrinks.
class CircularSpinner : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kFrameInterval{16};
    static constexpr std::chrono::milliseconds kCycle{1333};

    explicit CircularSpinner(QColor color = Qt::white, double strokeWidth = 4.0, int diameter = 36,
                             QWidget* parent = nullptr);

    void setColor(QColor color);
    QColor color() const { return color_; }
    double strokeWidth() const { return strokeWidth_; }
    // Moves the animation to `elapsed` since its start; the frame timer does this while shown.
    void setElapsed(std::chrono::milliseconds elapsed);

    QSize sizeHint() const override { return {diameter_, diameter_}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor color_;
    double strokeWidth_;
    int diameter_;
    std::chrono::milliseconds elapsed_{kCycle / 2};  // starts with the arc at its longest
    QTimer frames_;
};

}  // namespace platform::ui
