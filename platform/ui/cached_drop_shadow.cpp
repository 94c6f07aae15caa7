#include "platform/ui/cached_drop_shadow.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

QT_BEGIN_NAMESPACE
// Qt Widgets' own blur, the one QGraphicsDropShadowEffect uses (exported, without a public header).
Q_DECL_IMPORT void qt_blurImage(QPainter* p, QImage& blurImage, qreal radius, bool quality, bool alphaOnly,
                                int transposed = 0);
QT_END_NAMESPACE

namespace platform::ui {

CachedDropShadow::CachedDropShadow(QWidget* source) : QGraphicsDropShadowEffect(source) {
    source->installEventFilter(this);
    connect(this, &QGraphicsDropShadowEffect::blurRadiusChanged, this, &CachedDropShadow::forget);
    connect(this, &QGraphicsDropShadowEffect::offsetChanged, this, &CachedDropShadow::forget);
    connect(this, &QGraphicsDropShadowEffect::colorChanged, this, &CachedDropShadow::forget);
    source->setGraphicsEffect(this);
}

bool CachedDropShadow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::StyleChange:
        case QEvent::PaletteChange:
        case QEvent::Resize:
            forget();
            break;
        default:
            break;
    }
    return QGraphicsDropShadowEffect::eventFilter(watched, event);
}

void CachedDropShadow::sourceChanged(ChangeFlags flags) {
    if (flags.testFlag(SourceBoundingRectChanged)) {
        forget();
    }
    QGraphicsDropShadowEffect::sourceChanged(flags);
}

void CachedDropShadow::forget() {
    shadow_ = QImage();
}

void CachedDropShadow::draw(QPainter* painter) {
    const QTransform transform = painter->worldTransform();
    if (blurRadius() <= 0 && offset().isNull()) {
        drawSource(painter);
        return;
    }
    // Scaled or turned (a render into a transformed painter): the stock path, nothing kept.
    if (transform.type() > QTransform::TxTranslate) {
        QGraphicsDropShadowEffect::draw(painter);
        return;
    }
    QWidget* widget = qobject_cast<QWidget*>(parent());
    if (widget == nullptr) {
        QGraphicsDropShadowEffect::draw(painter);
        return;
    }
    // The widget's picture is composed over the shadow as Qt's drop shadow composes it, so that the pixels
    // are the same; only the blur is kept.
    const QRect bounds = boundingRectFor(transform.mapRect(QRectF(widget->rect()))).toAlignedRect();
    const QPixmap picture = pictureOf(*widget, transform, bounds, painter->device()->devicePixelRatio());
    const QPoint origin = transform.map(QPoint());
    if (shadow_.isNull() || bounds.size() != shadowSize_ || bounds.topLeft() - origin != shadowAt_ ||
        picture.devicePixelRatio() != shadowRatio_) {
        makeShadow(picture);
        shadowSize_ = bounds.size();
        shadowAt_ = bounds.topLeft() - origin;
        shadowRatio_ = picture.devicePixelRatio();
    }
    painter->setWorldTransform(QTransform());
    painter->drawImage(bounds.topLeft(), shadow_);
    painter->drawPixmap(bounds.topLeft(), picture);
    painter->setWorldTransform(transform);
}

// What the widget and its children paint, over the shadow's whole bounds on the device.
QPixmap CachedDropShadow::pictureOf(QWidget& widget, const QTransform& transform, const QRect& bounds,
                                    qreal ratio) {
    QPixmap picture(bounds.size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    widget.render(&picture, transform.map(QPoint()) - bounds.topLeft(), QRegion(), QWidget::DrawChildren);
    return picture;
}

// The steps of Qt's drop shadow: the widget's picture moved by the offset, its alpha blurred, then filled
// with the colour where that alpha is.
void CachedDropShadow::makeShadow(const QPixmap& source) {
    QImage moved(source.size(), QImage::Format_ARGB32_Premultiplied);
    moved.setDevicePixelRatio(source.devicePixelRatio());
    moved.fill(0);
    QPainter mover(&moved);
    mover.setCompositionMode(QPainter::CompositionMode_Source);
    mover.drawPixmap(offset(), source);
    mover.end();

    QImage blurred(moved.size(), QImage::Format_ARGB32_Premultiplied);
    blurred.setDevicePixelRatio(source.devicePixelRatio());
    blurred.fill(0);
    QPainter blurrer(&blurred);
    qt_blurImage(&blurrer, moved, blurRadius(), false, true);
    blurrer.end();

    QPainter tint(&blurred);
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(blurred.rect(), color());
    tint.end();

    shadow_ = std::move(blurred);
}

}  // namespace platform::ui
