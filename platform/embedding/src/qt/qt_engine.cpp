/*
 * Runs an engine on Qt's event loop: a post to the queue becomes a Qt event, and that event runs
 * the pending tasks. The application's entry point is itself the first task, so it starts only
 * once the loop turns. Paints of the root widget are noticed by an event filter, which posts
 * frameDrawn to fire the one-shot frame callback.
 */
#include "qt_engine.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QImage>
#include <cstdio>

namespace ue::qt {
namespace {

const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

void QueueDispatcher::wake() {
    // postEvent may be called from any thread and takes ownership of the event.
    QCoreApplication::postEvent(this, new QEvent(kWakeEvent));
}

bool QueueDispatcher::event(QEvent* event) {
    if (event->type() == kWakeEvent) {
        queue_.runPending();
        return true;
    }
    return QObject::event(event);
}

bool PaintWatcher::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint) {
        painted_();
    }
    return QObject::eventFilter(watched, event);
}

// The wake callback names dispatcher_ before it is constructed; that holds because nothing is
// posted until the constructor's body.
QtEngine::QtEngine(int width, int height, const UeProject& project, UeAppMain appMain)
    : UeEngine([this] { dispatcher_.wake(); }),
      dispatcher_(queue),
      // The paint is still running when the filter sees it: the frame counts once the queue comes round.
      watcher_([this] { queue.post([this] { frameDrawn(); }); }),
      root_(std::make_unique<QWidget>()),
      appMain_(appMain),
      arguments_(project.arguments) {
    root_->resize(width, height);
    root_->installEventFilter(&watcher_);
    view_.native = root_.get();
    for (const std::string& argument : arguments_) {
        // Points into arguments_, which must not change afterwards. Two arguments give three
        // entries with the closing null, while the context reports a count of 2.
        argv_.push_back(argument.c_str());
    }
    argv_.push_back(nullptr);
    queue.post([this] { startApplication(); });
}

QtEngine::~QtEngine() {
    // Messengers go inert and queued tasks are dropped first, so widgets destroyed with the root
    // find nothing left to call into.
    shutdown();
    root_->removeEventFilter(&watcher_);
    root_.reset();
}

void QtEngine::startApplication() {
    UeAppContext context{sizeof(UeAppContext), int(arguments_.size()), argv_.data(), messaging.appSide(),
                         root_.get()};
    int result = appMain_(&context);
    if (result != 0) {
        std::fprintf(stderr, "ue: the application's entry point failed with %d\n", result);
    }
}

void QtEngine::reloadSystemFonts() {
    QApplication::setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
}

void QtEngine::setNextFrameCallback(void (*callback)(void*), void* user) {
    nextFrame_ = callback;
    nextFrameUser_ = user;
}

void QtEngine::forceRedraw() {
    queue.post([this] {
        if (root_->isVisible()) {
            root_->update();
            return;
        }
        // Not on screen yet: draw the frame off screen, so the host can show a window that is ready.
        QImage frame(root_->size(), QImage::Format_ARGB32_Premultiplied);
        // The image is thrown away; rendering sends the root a paint event, which the watcher
        // turns into frameDrawn as for a visible paint.
        root_->render(&frame);
    });
}

void QtEngine::frameDrawn() {
    if (nextFrame_) {
        auto callback = nextFrame_;
        // Cleared before the call, so the callback can register itself for the following frame.
        nextFrame_ = nullptr;
        callback(nextFrameUser_);
    }
}

}  // namespace ue::qt
