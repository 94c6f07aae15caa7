#pragma once

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <optional>

namespace platform::ui {

// A bound of the view's scale (displayed pixels per image pixel), relative to the scale at which
// the image fits inside the view, covers it, or to the image's own size.
struct ZoomScale {
    enum class Base { contained, covered, original };
    Base base = Base::contained;
    double factor = 1.0;
};

struct ZoomPanLimits {
    ZoomScale minimum{ZoomScale::Base::contained, 1.0};
    ZoomScale maximum{ZoomScale::Base::covered, 4.0};
};

// An image viewer that opens fitted inside its area, zooms with the wheel around the pointer and
// pans by dragging. While the user has not zoomed, a resize fits the image again. The image never
// leaves the area: along an axis where it is smaller than the area it stays centred.
class ZoomPanView : public QWidget {
    Q_OBJECT
public:
    // The scale changes by this factor per wheel notch (120 units).
    static constexpr double kWheelStep = 1.2;

    explicit ZoomPanView(QWidget* parent = nullptr, ZoomPanLimits limits = {});

    // Shows `image` fitted inside the area; a null image shows nothing.
    void setImage(QImage image);
    const QImage& image() const { return image_; }
    void setLimits(ZoomPanLimits limits);

    // Current scale and where the image's top-left corner lies in the view.
    double scale() const { return scale_; }
    QPointF offset() const { return offset_; }
    // The bounds for the current size of the view and the image.
    double minimumScale() const;
    double maximumScale() const;
    double containedScale() const;
    bool isFitted() const { return fitted_; }

    // Zooms by `factor` keeping the image point under `anchor` (view coordinates) in place.
    void zoomBy(double factor, QPointF anchor);
    void panBy(QPointF delta);
    void fit();

    QSize sizeHint() const override;

Q_SIGNALS:
    void scaleChanged(double scale);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double resolve(const ZoomScale& bound) const;
    void clampOffset();

    QImage image_;
    ZoomPanLimits limits_;
    double scale_ = 1.0;
    QPointF offset_;
    bool fitted_ = true;
    std::optional<QPointF> dragFrom_;
};

}  // namespace platform::ui
