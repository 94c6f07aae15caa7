/*
 * Draws one-colour SVG icons and keeps their mirroring in step with a widget's layout direction.
 * The public functions wrap the drawing in a closure and hand it to a follower object, which runs
 * it at once and again on each direction change. A later call for the same widget finds that
 * follower and swaps its closure, so followers don't pile up.
 */
#include "platform/ui/directional_icon.h"

#include "platform/ui/svg_icon.h"

#include <QtCore/QEvent>
#include <QtGui/QTransform>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>

#include <functional>

namespace platform::ui {
namespace {

// DirectionFollower has no Q_OBJECT, so findChild can't tell it from other QObjects by type; this
// name is what picks it out.
const char* const kName = "platformDirectionalIcon";

QPixmap drawn(const QString& path, QColor color, int size, qreal ratio, bool mirrored) {
    const QPixmap pixmap = SvgIcon::pixmap(path, color, size, ratio);
    if (!mirrored || pixmap.isNull()) {
        return pixmap;
    }
    QPixmap turned = pixmap.transformed(QTransform::fromScale(-1, 1));
    // The ratio makes the mirrored picture count in logical pixels like the unmirrored one: 48
    // pixels at ratio 2 are laid out as 24.
    turned.setDevicePixelRatio(ratio);
    return turned;
}

// Draws the icon again whenever the widget's direction changes.
class DirectionFollower : public QObject {
public:
    DirectionFollower(QWidget* widget, std::function<void(bool)> draw)
        : QObject(widget), widget_(widget), draw_(std::move(draw)) {
        setObjectName(QString::fromLatin1(kName));
        widget->installEventFilter(this);
        apply();
    }

    void replace(std::function<void(bool)> draw) {
        draw_ = std::move(draw);
        apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ && event->type() == QEvent::LayoutDirectionChange) {
            apply();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void apply() { draw_(widget_->layoutDirection() == Qt::RightToLeft); }

    QWidget* widget_;
    std::function<void(bool)> draw_;
};

void follow(QWidget* widget, std::function<void(bool)> draw) {
    auto* existing =
        widget->findChild<DirectionFollower*>(QString::fromLatin1(kName), Qt::FindDirectChildrenOnly);
    if (existing != nullptr) {
        existing->replace(std::move(draw));
    } else {
        // The widget owns the follower as its parent, so the raw widget pointer in the closure is
        // not used after the widget is gone.
        new DirectionFollower(widget, std::move(draw));
    }
}

}  // namespace

void setDirectionalIcon(QAbstractButton* button, const QString& path, QColor color, int size) {
    follow(button, [button, path, color, size](bool mirrored) {
        QIcon icon;
        // Holding both ratios lets QIcon choose the picture that suits the screen it is painted
        // on.
        icon.addPixmap(drawn(path, color, size, 1.0, mirrored));
        icon.addPixmap(drawn(path, color, size, 2.0, mirrored));
        button->setIcon(icon);
    });
}

void setDirectionalPixmap(QLabel* label, const QString& path, QColor color, int size) {
    follow(label, [label, path, color, size](bool mirrored) {
        label->setPixmap(drawn(path, color, size, label->devicePixelRatioF(), mirrored));
    });
}

}  // namespace platform::ui
