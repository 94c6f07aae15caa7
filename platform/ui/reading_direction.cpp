/*
 * Repeats a direction-dependent setting on a widget when its layout direction changes. Each public
 * function wraps its setting in a callback and hands it to follow, which attaches a
 * DirectionFollower child to the widget or gives the existing one the new callback. The follower
 * runs the callback at once and again on each LayoutDirectionChange event.
 */
#include "platform/ui/reading_direction.h"

#include "platform/ui/svg_icon.h"

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtGui/QTransform>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>

#include <functional>

namespace platform::ui {
namespace {

const char* const kIconName = "platformDirectionalIcon";

QPixmap drawn(const QString& path, QColor color, int size, qreal ratio, bool mirrored) {
    const QPixmap pixmap = SvgIcon::pixmap(path, color, size, ratio);
    if (!mirrored || pixmap.isNull()) {
        return pixmap;
    }
    QPixmap turned = pixmap.transformed(QTransform::fromScale(-1, 1));
    turned.setDevicePixelRatio(ratio);
    return turned;
}

// Applies what depends on the widget's direction again whenever that changes; found again by its name.
class DirectionFollower : public QObject {
public:
    // Being a child of the widget, the follower is destroyed with it, which is why widget_ and the
    // callbacks can hold plain pointers to the widget.
    DirectionFollower(QWidget* widget, const QString& name, std::function<void(bool)> draw)
        : QObject(widget), widget_(widget), draw_(std::move(draw)) {
        setObjectName(name);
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

void follow(QWidget* widget, const QString& name, std::function<void(bool)> draw) {
    // The class has no Q_OBJECT, so the lookup cannot tell it from other QObject children by type;
    // the names used here must stay reserved for followers.
    auto* existing = widget->findChild<DirectionFollower*>(name, Qt::FindDirectChildrenOnly);
    if (existing != nullptr) {
        existing->replace(std::move(draw));
    } else {
        new DirectionFollower(widget, name, std::move(draw));
    }
}

}  // namespace

void setDirectionalIcon(QAbstractButton* button, const QString& path, QColor color, int size) {
    follow(button, QString::fromLatin1(kIconName), [button, path, color, size](bool mirrored) {
        QIcon icon;
        icon.addPixmap(drawn(path, color, size, 1.0, mirrored));
        icon.addPixmap(drawn(path, color, size, 2.0, mirrored));
        button->setIcon(icon);
    });
}

void setDirectionalPixmap(QLabel* label, const QString& path, QColor color, int size) {
    follow(label, QString::fromLatin1(kIconName), [label, path, color, size](bool mirrored) {
        label->setPixmap(drawn(path, color, size, label->devicePixelRatioF(), mirrored));
    });
}

void alignToReadingStart(QLabel* label, Qt::Alignment vertical) {
    follow(label, QStringLiteral("platformReadingStart"), [label, vertical](bool rightToLeft) {
        label->setAlignment(Qt::AlignAbsolute | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | vertical);
    });
}

void setLogicalMargins(QLayout* layout, QWidget* owner, int start, int top, int end, int bottom) {
    // One follower a layout: a widget may lay out several (a row inside its column).
    const QString name = QStringLiteral("platformLogicalMargins%1").arg(reinterpret_cast<quintptr>(layout));
    // The owner, and the follower with it, can outlive the layout, so the layout is held weakly.
    QPointer<QLayout> held(layout);
    follow(owner, name, [held, start, top, end, bottom](bool rightToLeft) {
        if (held) {
            // Start 16 and end 8 become left 16 and right 8 when reading left to right, and left 8
            // and right 16 otherwise.
            held->setContentsMargins(rightToLeft ? end : start, top, rightToLeft ? start : end, bottom);
        }
    });
}

}  // namespace platform::ui
