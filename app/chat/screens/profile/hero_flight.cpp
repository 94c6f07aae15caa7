/*
 * Carries a picture of one widget across the window to the place of another. A flight is captured
 * while its source can still be measured, by grabbing a tagged widget or from a given image and
 * rectangle, and then holds just the picture, its window rectangle and whether it ends round.
 * Landing waits for the target's paint, measures the target, and animates a temporary child of the
 * target's window from the first rectangle to the second. With nothing captured or nowhere to
 * land, the target fades in through an opacity effect.
 */
#include "chat/screens/profile/hero_flight.h"

#include "platform/ui/frame_hooks.h"

#include <QtCore/QPropertyAnimation>
#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>

namespace tandrell::chat::screens {
namespace {

// Mixes position and size separately: t = 0 gives a and t = 1 gives b exactly, and widths 112 and
// 800 at 0.5 give 456.
QRect between(QRect a, QRect b, double t) {
    const auto mix = [t](int x, int y) {
        return int(std::lround(x + (y - x) * t));
    };
    return {mix(a.x(), b.x()), mix(a.y(), b.y()), mix(a.width(), b.width()), mix(a.height(), b.height())};
}

// The picture in flight, over the whole window and taking no input.
class FlightPicture : public QWidget {
public:
    FlightPicture(QWidget* window, QPixmap picture, bool intoCircle)
        : QWidget(window), picture_(std::move(picture)), intoCircle_(intoCircle) {
        // The card test recognises the overlay by this name.
        setObjectName(QStringLiteral("heroFlight"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    void place(QRect box, double progress) {
        progress_ = progress;
        setGeometry(box);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF box = rect();
        // The whole picture is stretched to the box here, even when their proportions differ.
        if (!intoCircle_) {
            painter.drawPixmap(box, picture_, picture_.rect());
            return;
        }
        // Covering the box, centred, as the avatar shows it; the corners round into the circle.
        const QSizeF source = picture_.deviceIndependentSize();
        // The larger ratio makes the picture cover the box. A 400 x 200 picture in a 112 x 112 box
        // has ratios 0.28 and 0.56; 0.56 shows 200 x 200 of it, cropped from x = 100.
        const double scale = std::max(box.width() / source.width(), box.height() / source.height());
        const QSizeF shown = box.size() / scale;
        const QRectF crop(
            QPointF((source.width() - shown.width()) / 2, (source.height() - shown.height()) / 2), shown);
        // Square corners at the start; at the end a 112 x 112 box gets radius 56, a full circle.
        const double radius = progress_ * std::min(box.width(), box.height()) / 2;
        QPainterPath clip;
        clip.addRoundedRect(box, radius, radius);
        painter.setClipPath(clip);
        // The crop was worked out in device-independent units, but drawPixmap takes its source
        // rectangle in the pixmap's own pixels.
        painter.drawPixmap(
            box, picture_,
            QRectF(crop.topLeft() * picture_.devicePixelRatio(), crop.size() * picture_.devicePixelRatio()));
    }

private:
    QPixmap picture_;
    bool intoCircle_;
    double progress_ = 0;
};

}  // namespace

QWidget* HeroFlight::tagged(QWidget* root, const QString& tag) {
    // An empty tag must be refused: a widget without the property also reads as an empty string
    // and would match.
    if (root == nullptr || tag.isEmpty())
        return nullptr;
    // Routes opened later come later among the children: the last match is the one on top.
    const QList<QWidget*> widgets = root->findChildren<QWidget*>();
    for (auto it = widgets.rbegin(); it != widgets.rend(); ++it)
        if ((*it)->isVisible() && (*it)->property("heroTag").toString() == tag)
            return *it;
    return root->isVisible() && root->property("heroTag").toString() == tag ? root : nullptr;
}

HeroFlight HeroFlight::takeOff(const QWidget* window, const QString& tag) {
    HeroFlight flight;
    // A match on the window itself counts as no source, which leaves the picture null and makes
    // land() fade.
    if (QWidget* widget = tagged(const_cast<QWidget*>(window), tag); widget && widget != window) {
        flight.picture_ = widget->grab();
        flight.from_ = QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
    }
    return flight;
}

HeroFlight HeroFlight::backToAvatar(const QWidget* window, const QImage& picture, QRect place) {
    HeroFlight flight;
    if (window == nullptr || picture.isNull() || place.isEmpty())
        return flight;
    flight.picture_ = QPixmap::fromImage(picture);
    flight.from_ = place;
    flight.intoCircle_ = true;
    return flight;
}

void HeroFlight::land(QWidget* target, std::chrono::milliseconds duration,
                      std::function<QRect()> place) const {
    // Copied out because the callback runs later, when this HeroFlight may be gone.
    const QPixmap picture = picture_;
    const QRect from = from_;
    const bool intoCircle = intoCircle_;
    const int milliseconds = static_cast<int>(duration.count());
    QPointer<QWidget> guarded(target);
    platform::ui::FrameHooks::afterOwnPaint(
        target, [guarded, picture, from, intoCircle, milliseconds, place] {
            if (!guarded) {
                return;
            }
            QWidget* window = guarded->window();
            // Asked for only now, after the paint, so that it can depend on the target's finished
            // layout.
            QRect to = place ? place() : guarded->rect();
            // Without a source or a known place to land, the target fades in instead.
            if (picture.isNull() || to.isEmpty()) {
                auto* fade = new QGraphicsOpacityEffect(guarded);
                guarded->setGraphicsEffect(fade);
                auto* animation = new QPropertyAnimation(fade, "opacity", fade);
                animation->setStartValue(0.0);
                animation->setEndValue(1.0);
                animation->setDuration(milliseconds);
                QObject::connect(animation, &QPropertyAnimation::finished, guarded, [guarded] {
                    if (guarded) {
                        guarded->setGraphicsEffect(nullptr);
                    }
                });
                animation->start(QAbstractAnimation::DeleteWhenStopped);
                return;
            }
            // Brought into window coordinates, the ones the source rectangle uses.
            const QRect end(guarded->mapTo(window, to.topLeft()), to.size());
            auto* overlay = new FlightPicture(window, picture, intoCircle);
            // Placed before it is shown, so that it first appears over the source.
            overlay->place(from, 0);
            overlay->show();
            overlay->raise();
            // Owned by the overlay, so a window that closes in mid-flight takes both along.
            auto* animation = new QVariantAnimation(overlay);
            animation->setStartValue(0.0);
            animation->setEndValue(1.0);
            animation->setDuration(milliseconds);
            animation->setEasingCurve(QEasingCurve::InOutCubic);
            QObject::connect(animation, &QVariantAnimation::valueChanged, overlay,
                             [overlay, from, end](const QVariant& v) {
                                 const double t = v.toDouble();
                                 overlay->place(between(from, end, t), t);
                             });
            QObject::connect(animation, &QVariantAnimation::finished, overlay, &QObject::deleteLater);
            animation->start(QAbstractAnimation::DeleteWhenStopped);
        });
}

}  // namespace tandrell::chat::screens
