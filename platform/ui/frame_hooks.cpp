/*
 * Runs callbacks after a widget or its window has drawn, by means of a one-shot event filter. Each
 * request creates a watcher owned by the watched widget and then asks for an update; the watcher
 * queues the callback at the first frame event and deletes itself. A property set on the window
 * remembers that a watcher has seen a frame of it, which lets later first-frame requests skip the
 * wait.
 */
#include "platform/ui/frame_hooks.h"

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

namespace platform::ui {

namespace {

constexpr const char* kPaintedProperty = "platformUiPainted";

// Watches one widget (a window, or a child for its own paint) for its next paint, then queues the callback
// and goes away.
class FrameWatcher : public QObject {
public:
    FrameWatcher(QWidget* watched, QWidget* target, std::function<void()> callback)
        : QObject(watched), target_(target), callback_(std::move(callback)) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // An event filter runs before the widget handles the event, so at this point nothing has
        // been drawn yet and the callback has to be queued.
        if (watched == parent() && isFrame(static_cast<QWidget*>(watched), event->type())) {
            if (static_cast<QWidget*>(watched)->isWindow()) {
                watched->setProperty(kPaintedProperty, true);
            }
            QPointer<QWidget> target = target_;
            std::function<void()> callback = std::move(callback_);
            // The watched widget is the timer's context, so destroying it cancels the call. The
            // target is checked as well, since it can be a child that is deleted while its window
            // lives on.
            QTimer::singleShot(0, watched, [target, callback] {
                if (target) {
                    callback();
                }
            });
            // The callback has been moved out and deletion is deferred, so another frame event
            // before then must not reach this filter and queue an empty function.
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    // A window whose content covers it gets no paint of its own, but every frame of it starts with an update
    // request to the window.
    static bool isFrame(QWidget* watched, QEvent::Type type) {
        if (type == QEvent::Paint) {
            return true;
        }
        // An update request to a window that is not exposed puts nothing on screen, so it does not
        // count as a frame.
        return type == QEvent::UpdateRequest && watched->isWindow() && watched->windowHandle() != nullptr &&
               watched->windowHandle()->isExposed();
    }

    QPointer<QWidget> target_;
    std::function<void()> callback_;
};

}  // namespace

// The flag lives on the window and is set by a watcher, so a window that was never watched reports
// false even if it is already visible.
bool FrameHooks::hasPainted(const QWidget* widget) {
    return widget != nullptr && widget->window()->property(kPaintedProperty).toBool();
}

void FrameHooks::afterNextFrame(QWidget* widget, std::function<void()> callback) {
    if (widget == nullptr) {
        return;
    }
    QWidget* window = widget->window();
    new FrameWatcher(window, widget, std::move(callback));
    window->update();
}

void FrameHooks::afterOwnPaint(QWidget* widget, std::function<void()> callback) {
    if (widget == nullptr) {
        return;
    }
    new FrameWatcher(widget, widget, std::move(callback));
    widget->update();
}

void FrameHooks::afterFirstFrame(QWidget* widget, std::function<void()> callback) {
    if (widget == nullptr) {
        return;
    }
    if (hasPainted(widget)) {
        QPointer<QWidget> target = widget;
        // Queued even though the frame is already there, so the callback never runs inside the
        // caller's own call.
        QTimer::singleShot(0, widget, [target, callback = std::move(callback)] {
            if (target) {
                callback();
            }
        });
        return;
    }
    afterNextFrame(widget, std::move(callback));
}

}  // namespace platform::ui
