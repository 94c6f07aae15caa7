#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>

namespace tandrell::accounts {

// A square crop frame over a picture: dragged inside to move, by a corner to resize; never turned, never
// outside the picture, never smaller than 64 picture pixels a side (or the picture's shorter side).
class CropView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumSide = 64;

    explicit CropView(QImage image, QWidget* parent = nullptr);

    const QImage& image() const { return image_; }
    // The frame in picture pixels.
    QRect frame() const { return frame_; }
    void setFrame(const QRect& frame);
    // The picture inside the frame, in a copy of its own.
    QImage cropped() const;
    // The frame's and the whole picture's places on screen.
    QRectF frameOnScreen() const;
    QRectF pictureOnScreen() const;

    // At first the frame spans 5 % to 95 % of the picture, made square about its centre.
    static QRect initialFrame(const QSize& picture);

Q_SIGNALS:
    void frameChanged(const QRect& frame);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Drag { none, move, topLeft, topRight, bottomLeft, bottomRight };

    double scale() const;
    QPointF toPicture(const QPointF& screen) const;
    int minimumSide() const;
    QRect clamped(QRect frame) const;

    QImage image_;
    QRect frame_;
    Drag drag_ = Drag::none;
    QPointF dragStart_;
    QRect frameAtStart_;
};

}  // namespace tandrell::accounts
