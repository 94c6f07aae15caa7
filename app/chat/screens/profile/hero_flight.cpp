#include "chat/screens/profile/hero_flight.h"

#include "platform/ui/frame_hooks.h"

#include <QtCore/QPropertyAnimation>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

namespace tandrell::chat::screens {

HeroFlight HeroFlight::takeOff(const QWidget* window, const QString& tag) {
    HeroFlight flight;
    if (window == nullptr || tag.isEmpty()) {
        return flight;
    }
    // Routes opened later come later among the children: the last match is the one on top.
    const QList<QWidget*> widgets = window->findChildren<QWidget*>();
    for (auto it = widgets.rbegin(); it != widgets.rend(); ++it) {
        QWidget* widget = *it;
        if (widget->isVisible() && widget->property("heroTag").toString() == tag) {
            flight.picture_ = widget->grab();
            flight.from_ = QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
            break;
        }
    }
    return flight;
}

void HeroFlight::land(QWidget* target, std::chrono::milliseconds duration,
                      std::function<QRect()> place) const {
    const QPixmap picture = picture_;
    const QRect from = from_;
    const int milliseconds = static_cast<int>(duration.count());
    QPointer<QWidget> guarded(target);
    platform::ui::FrameHooks::afterOwnPaint(target, [guarded, picture, from, milliseconds, place] {
        if (!guarded) {
            return;
        }
        QWidget* window = guarded->window();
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
        auto* overlay = new QLabel(window);
        overlay->setObjectName(QStringLiteral("heroFlight"));
        overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
        overlay->setScaledContents(true);
        overlay->setPixmap(picture);
        overlay->setGeometry(from);
        overlay->show();
        overlay->raise();
        auto* animation = new QPropertyAnimation(overlay, "geometry", overlay);
        animation->setStartValue(from);
        animation->setEndValue(QRect(guarded->mapTo(window, to.topLeft()), to.size()));
        animation->setDuration(milliseconds);
        animation->setEasingCurve(QEasingCurve::InOutCubic);
        QObject::connect(animation, &QPropertyAnimation::finished, overlay, &QObject::deleteLater);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

}  // namespace tandrell::chat::screens
