#pragma once

#include <QtCore/QSize>
#include <QtGui/QImage>
#include <QtWidgets/QGraphicsDropShadowEffect>

namespace platform::ui {

// A drop shadow that blurs its widget's outline once per size and reuses the blurred image on every later
// paint, where QGraphicsDropShadowEffect blurs the widget's whole picture each time anything in it repaints.
// What it paints is what QGraphicsDropShadowEffect paints. The outline is taken again when the widget's
// size, style or palette changes or the shadow's settings do: meant for a card or a panel whose outline
// stays while what it holds changes. Set it on the widget it shadows, which becomes its parent.
class CachedDropShadow : public QGraphicsDropShadowEffect {
public:
    explicit CachedDropShadow(QWidget* source);

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void draw(QPainter* painter) override;
    void sourceChanged(ChangeFlags flags) override;

private:
    static QPixmap pictureOf(QWidget& widget, const QTransform& transform, const QRect& bounds, qreal ratio);
    void makeShadow(const QPixmap& source);
    void forget();

    // The blurred shadow, for bounds of this size and ratio at this place from the widget's origin.
    QImage shadow_;
    QSize shadowSize_;
    QPoint shadowAt_;
    qreal shadowRatio_ = 0;
};

}  // namespace platform::ui
